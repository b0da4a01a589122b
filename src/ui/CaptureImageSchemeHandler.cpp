/*
 * Answers WebKit's requests for capture images from bytes held in memory. The request's whole URI
 * is looked up among the registered sources; a hit is wrapped as a stream with status, type and
 * headers, and a miss ends in an error. Each path through the code finishes the request exactly
 * once.
 */
#include "ui/CaptureImageSchemeHandler.h"

#include <gio/gio.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include "foundation/Log.h"
#include "ui/GObjectPtr.h"

namespace pictova {

namespace {

// These become the codes of the GError that WebKit receives, under the domain below.
enum CaptureSchemeError { badURL = 1, fileDoesNotExist = 2, cannotParseResponse = 3 };

GQuark captureSchemeErrorQuark() { return g_quark_from_static_string("pictova-capture-scheme-error"); }

// This finishes the request, so a caller must return straight afterwards.
void fail(WebKitURISchemeRequest* request, CaptureSchemeError code, const char* message) {
  GErrorPtr error(g_error_new_literal(captureSchemeErrorQuark(), code, message));
  webkit_uri_scheme_request_finish_error(request, error.get());
}

}  // namespace

void CaptureImageSchemeHandler::start(WebKitURISchemeRequest* request) const {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  if (!uri || !*uri) {
    fail(request, badURL, "the request has no URL");
    return;
  }
  Bytes bytes = lookup(uri);
  if (!bytes) {
    PLOG_DEBUG("capture image not registered: {}", uri);
    fail(request, fileDoesNotExist, "no such capture image");
    return;
  }
  // The GBytes keeps our shared bytes alive for as long as WebKit reads them.
  auto* holder = new Bytes(bytes);
  GBytes* data = g_bytes_new_with_free_func(bytes->data(), bytes->size(),
                                            [](gpointer held) { delete static_cast<Bytes*>(held); }, holder);
  // The stream takes its own reference to the data, so ours can be dropped at once; the last one
  // to go runs the free function and deletes the holder.
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(data));
  g_bytes_unref(data);
  GObjectPtr<WebKitURISchemeResponse> response(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(bytes->size())));
  if (!response) {
    fail(request, cannotParseResponse, "the response could not be created");
    return;
  }
  webkit_uri_scheme_response_set_status(response.get(), 200, "OK");
  webkit_uri_scheme_response_set_content_type(response.get(), "image/png");
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // The header list is built for this image's size, the same number of bytes as the stream was
  // announced with.
  for (const auto& [name, value] : responseHeaders(bytes->size())) {
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace pictova
