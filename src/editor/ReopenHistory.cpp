/*
 * Decides what a closed editor leaves behind for reopening, and which of those entries stay in the
 * list. makeReopenEntry validates the cached document and parses the context's input before
 * building an entry. ReopenHistoryStore touches no files: add and cancelReopen hand back what they
 * evict, and deleteEvictedFiles removes the files of such a list. A reopen starts with
 * beginReopen, which marks one entry, and the mark stays until finishReopen, cancelReopen or
 * clearReopenInProgress is called with that entry's id.
 */
#include "editor/ReopenHistory.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <system_error>

#include <glib.h>

namespace pictova {

namespace {

constexpr std::size_t kMaximumAnnotations = 1000;
constexpr std::int64_t kMaximumZIndex = 1000000;
constexpr double kMaximumCoordinate = 10000000;
// The id and text limits count UTF-8 bytes, not characters, so text outside ASCII reaches them
// with fewer characters.
constexpr std::size_t kMaximumIDBytes = 256;
constexpr std::size_t kMaximumTextBytes = 65536;
constexpr std::size_t kMaximumDocumentBytes = 5 * 1024 * 1024;

// A JSON null counts as absent, so an optional field set to null passes the checks below and a
// required one fails them.
const nlohmann::json* member(const nlohmann::json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return nullptr;
  return &*it;
}

std::optional<double> number(const nlohmann::json& object, const char* key) {
  const auto* value = member(object, key);
  if (!value || !value->is_number()) return std::nullopt;
  return value->get<double>();
}

bool positiveFinite(const nlohmann::json& object, const char* key) {
  const auto value = number(object, key);
  return value && std::isfinite(*value) && *value > 0;
}

// The origin may be negative or zero, but width and height must be greater than zero.
bool isGoodRect(const nlohmann::json* rect) {
  if (!rect || !rect->is_object()) return false;
  for (const char* key : {"x", "y"}) {
    const auto value = number(*rect, key);
    if (!value || !std::isfinite(*value)) return false;
  }
  return positiveFinite(*rect, "width") && positiveFinite(*rect, "height");
}

bool isOneOf(const nlohmann::json& object, const char* key, std::initializer_list<const char*> allowed) {
  const auto* value = member(object, key);
  if (!value || !value->is_string()) return false;
  const auto& text = value->get_ref<const std::string&>();
  return std::any_of(allowed.begin(), allowed.end(), [&](const char* a) { return text == a; });
}

// Optional text values must be text when present; a wrong type fails the decoding.
bool optionalTextsAreText(const nlohmann::json& annotation) {
  for (const char* key : {"color", "text", "shapeType", "redactMode", "arrowStyle", "arrowWeight"}) {
    const auto* value = member(annotation, key);
    if (value && !value->is_string()) return false;
  }
  return true;
}

// Checks the rules shared by all annotations first, then the fields its type requires. Optional
// fields are held to their limits on every type, so an arrow with a fontSize of 600 is refused
// although arrows need no fontSize.
bool isValidAnnotation(const nlohmann::json& a) {
  // The text check has to come first: get_ref further down throws when "text" holds something
  // other than a string.
  if (!a.is_object() || !optionalTextsAreText(a)) return false;
  const auto* id = member(a, "id");
  if (!id || !id->is_string() || id->get_ref<const std::string&>().empty() ||
      id->get_ref<const std::string&>().size() > kMaximumIDBytes) {
    return false;
  }
  const auto* z = member(a, "zIndex");
  if (!z || !z->is_number_integer() || z->get<std::int64_t>() > kMaximumZIndex) return false;
  if (!isOneOf(a, "type", {"arrow", "text", "shape", "redact"})) return false;
  // The limit is on the absolute value, so -10000000 and 10000000 both pass.
  for (const char* key : {"x", "y", "width", "height", "angle", "startX", "startY", "endX", "endY", "fontSize"}) {
    const auto* value = member(a, key);
    if (!value) continue;
    if (!value->is_number()) return false;
    const double v = value->get<double>();
    if (!std::isfinite(v) || std::fabs(v) > kMaximumCoordinate) return false;
  }
  // Zero is accepted here, unlike in the canvas and image rectangles, so a flat shape stays valid.
  for (const char* key : {"width", "height"}) {
    if (auto v = number(a, key); v && *v < 0) return false;
  }
  if (auto size = number(a, "fontSize"); size && (*size < 1 || *size > 512)) return false;
  if (const auto* text = member(a, "text"); text && text->get_ref<const std::string&>().size() > kMaximumTextBytes)
    return false;
  const auto has = [&](std::initializer_list<const char*> keys) {
    return std::all_of(keys.begin(), keys.end(), [&](const char* key) { return number(a, key).has_value(); });
  };
  const std::string& type = a.at("type").get_ref<const std::string&>();
  if (type == "arrow") {
    return has({"startX", "startY", "endX", "endY"}) && isOneOf(a, "arrowStyle", {"normal", "left", "right"}) &&
           isOneOf(a, "arrowWeight", {"small", "medium", "large"});
  }
  // An empty string is enough for "text": member gives null only for a missing or null value.
  if (type == "text") return has({"x", "y", "fontSize"}) && member(a, "text");
  if (type == "shape") return has({"x", "y", "width", "height"}) && isOneOf(a, "shapeType", {"rectangle", "rounded", "oval", "line"});
  // Only "redact" is left, since the type was checked against the four names above.
  return has({"x", "y", "width", "height"}) && isOneOf(a, "redactMode", {"pixelate", "solid"});
}

void removeQuietly(const std::filesystem::path& file) {
  std::error_code ignored;
  std::filesystem::remove(file, ignored);
}

bool isInside(const std::filesystem::path& file, const std::filesystem::path& folder) {
  if (folder.empty()) return false;
  const auto f = file.lexically_normal();
  const auto root = folder.lexically_normal();
  auto [end, _] = std::mismatch(root.begin(), root.end(), f.begin(), f.end());
  return end == root.end();
}

std::optional<std::filesystem::path> pathOfFileURL(const std::string& url) {
  // GLib returns a newly allocated string that must be freed with g_free, or null when the text is
  // not a valid file URI.
  gchar* path = g_filename_from_uri(url.c_str(), nullptr, nullptr);
  if (!path) return std::nullopt;
  std::filesystem::path result(path);
  g_free(path);
  return result;
}

}  // namespace

// Editor input JSON --------------------------------------------------------------------------------

nlohmann::json editorInputToJSON(const EditorInputSnapshot& input) {
  switch (input.kind) {
    case EditorInputSnapshot::Kind::crop: {
      const ImageRect& r = input.pixelRect;
      return {{"crop", {{"pixelRect", {{"x", r.x}, {"y", r.y}, {"width", r.width}, {"height", r.height}}}}}};
    }
    case EditorInputSnapshot::Kind::smartWrapArtifact:
      return {{"smartWrapArtifact",
               {{"url", input.url}, {"pixelSize", {{"width", input.pixelWidth}, {"height", input.pixelHeight}}}}}};
    case EditorInputSnapshot::Kind::raw:
      break;
  }
  // Raw has no values, but still gets an empty object, because editorInputFromJSON refuses a case
  // whose value is not an object.
  return {{"raw", nlohmann::json::object()}};
}

std::optional<EditorInputSnapshot> editorInputFromJSON(const nlohmann::json& value, std::string* error) {
  // The reason is written only when the caller passed a place for it; on success *error keeps its
  // old content.
  const auto fail = [error](const char* why) -> std::optional<EditorInputSnapshot> {
    if (error) *error = why;
    return std::nullopt;
  };
  if (!value.is_object()) return fail("an editor input is an object");
  // Also guarantees that begin() below points at a member: an empty object has size 0 and stops
  // here.
  if (value.size() != 1) return fail("Invalid number of keys found, expected one.");
  const auto only = value.begin();
  const std::string& name = only.key();
  const nlohmann::json& values = only.value();
  if (!values.is_object()) return fail("the editor input's values are an object");
  if (name == "raw") return EditorInputSnapshot::raw();
  if (name == "crop") {
    const auto* rect = member(values, "pixelRect");
    if (!rect || !rect->is_object()) return fail("a crop without its rectangle");
    ImageRect r;
    const auto x = number(*rect, "x"), y = number(*rect, "y"), w = number(*rect, "width"), h = number(*rect, "height");
    if (!x || !y || !w || !h) return fail("a crop rectangle without its four numbers");
    r = {*x, *y, *w, *h};
    return EditorInputSnapshot::crop(r);
  }
  if (name == "smartWrapArtifact") {
    const auto* url = member(values, "url");
    const auto* size = member(values, "pixelSize");
    if (!url || !url->is_string() || !size || !size->is_object()) return fail("a smart-wrap input without its file");
    const auto w = number(*size, "width"), h = number(*size, "height");
    if (!w || !h) return fail("a smart-wrap input without its size");
    // The sizes are read as doubles and cut to whole pixels, so 640.9 becomes 640.
    return EditorInputSnapshot::smartWrapArtifact(url->get<std::string>(), static_cast<int>(*w), static_cast<int>(*h));
  }
  return fail("an unknown editor input");
}

// Document validity ---------------------------------------------------------------------------------

bool isValidDocumentState(const nlohmann::json& state) {
  // Has to run first: the at() calls below throw when a key is missing.
  if (!EditorDocumentState::hasDocumentShape(state)) return false;
  const auto& annotations = state.at("annotations");
  if (annotations.size() > kMaximumAnnotations) return false;
  if (!isGoodRect(member(state, "canvasRect")) || !isGoodRect(member(state, "imageRect"))) return false;
  const auto& size = state.at("imageSize");
  if (!positiveFinite(size, "width") || !positiveFinite(size, "height")) return false;
  std::set<std::string> ids;
  for (const auto& annotation : annotations) {
    if (!isValidAnnotation(annotation)) return false;
    // insert reports false for an id already in the set, so the second of two equal ids rejects
    // the whole document.
    if (!ids.insert(annotation.at("id").get<std::string>()).second) return false;
  }
  try {
    // The size is that of the compact form, without indentation, and is measured last because it
    // serializes the whole document.
    return state.dump().size() <= kMaximumDocumentBytes;
  } catch (const nlohmann::json::exception&) {
    return false;  // text that is not UTF-8
  }
}

bool isValidDocumentState(const EditorDocumentState& state) { return isValidDocumentState(state.state); }

// Entries -------------------------------------------------------------------------------------------

std::optional<std::filesystem::path> ReopenEditorEntry::artifactFile() const {
  // Also none when the stored URL does not convert to a local path.
  if (editorInput.kind != EditorInputSnapshot::Kind::smartWrapArtifact) return std::nullopt;
  return pathOfFileURL(editorInput.url);
}

// The copy keeps its id and sequence, so finishReopen still finds the listed entry by it. It no
// longer names the smart-wrap file, so artifactFile gives none for it.
ReopenEditorEntry ReopenEditorEntry::rawOnly() const {
  ReopenEditorEntry copy = *this;
  copy.editorInput = EditorInputSnapshot::raw();
  copy.documentState.reset();
  return copy;
}

// Store ---------------------------------------------------------------------------------------------

std::vector<ReopenEditorEntry> ReopenHistoryStore::add(ReopenEditorEntry entry) {
  entries_.push_back(std::move(entry));
  // The limit is 10, or 11 during a reopen. With 10 entries and one being reopened, the next add
  // evicts nothing; the one after it evicts the oldest entry that is not in progress.
  return trimTo(maximumCount + (reopenInProgressID_ ? 1 : 0));
}

std::vector<ReopenEditorEntry> ReopenHistoryStore::trimTo(std::size_t limit) {
  std::vector<ReopenEditorEntry> evicted;
  while (entries_.size() > limit) {
    // Entries are appended, so the first match is the oldest. With no reopen in progress the
    // optional is empty and differs from every id, which makes each entry eligible.
    auto oldest = std::find_if(entries_.begin(), entries_.end(),
                               [this](const ReopenEditorEntry& e) { return e.id != reopenInProgressID_; });
    // Only the entry in progress is left, so the loop ends rather than evict it.
    if (oldest == entries_.end()) break;
    evicted.push_back(std::move(*oldest));
    entries_.erase(oldest);
  }
  return evicted;
}

std::optional<ReopenEditorEntry> ReopenHistoryStore::beginReopen() {
  if (reopenInProgressID_ || entries_.empty()) return std::nullopt;
  reopenInProgressID_ = entries_.back().id;
  // Returns a copy; the original stays in the list until finishReopen takes it out.
  return entries_.back();
}

std::optional<ReopenEditorEntry> ReopenHistoryStore::finishReopen(const Uuid& id) {
  // An empty optional differs from every id, so this also covers the case of no reopen in
  // progress.
  if (reopenInProgressID_ != id) return std::nullopt;
  reopenInProgressID_.reset();
  auto it = std::find_if(entries_.begin(), entries_.end(), [&](const ReopenEditorEntry& e) { return e.id == id; });
  if (it == entries_.end()) return std::nullopt;
  ReopenEditorEntry entry = std::move(*it);
  entries_.erase(it);
  return entry;
}

std::vector<ReopenEditorEntry> ReopenHistoryStore::cancelReopen(const Uuid& id) {
  if (reopenInProgressID_ == id) reopenInProgressID_.reset();
  // Trimming follows the reset, so the entry just released counts like the others and 11 entries
  // shrink to 10. For an id that is not in progress the mark stays, and trimTo still passes over
  // the marked entry.
  return trimTo(maximumCount);
}

// Ends the reopen without removing or trimming anything. A list of 11 stays that long until the
// next add, which then evicts two entries at once.
bool ReopenHistoryStore::clearReopenInProgress(const Uuid& id) {
  if (reopenInProgressID_ != id) return false;
  reopenInProgressID_.reset();
  return true;
}

void deleteEvictedFiles(const std::vector<ReopenEditorEntry>& evicted, const std::filesystem::path& privateRoot) {
  for (const auto& entry : evicted) {
    if (auto artifact = entry.artifactFile()) removeQuietly(*artifact);
    // Capture files outside privateRoot stay on disk when their entry is evicted.
    if (isInside(entry.rawSourceURL, privateRoot)) removeQuietly(entry.rawSourceURL);
  }
}

// Recording -----------------------------------------------------------------------------------------

ReopenEditorEntry makeReopenEntry(ReopenHistoryStore& store, const ClosedEditorState& closed) {
  std::optional<EditorDocumentState> document;
  // An invalid document is treated like a missing one, which leads to the plain capture below.
  if (closed.cachedDocumentState && isValidDocumentState(*closed.cachedDocumentState)) {
    document = closed.cachedDocumentState;
  }
  // A finalized context wins whenever it is present: if its input then fails to parse, the current
  // context is not tried instead.
  const std::optional<EditorRenderContextSnapshot>& context =
      closed.finalizedHistoryContext ? closed.finalizedHistoryContext : closed.currentContext;
  std::optional<EditorInputSnapshot> input;
  if (context) input = editorInputFromJSON(context->editorInput);

  ReopenEditorEntry entry;
  entry.id = Uuid::generate();
  // Each call uses up a sequence number, whichever branch fills the entry; add does not assign
  // one.
  entry.sequence = store.nextSequence();
  entry.rawSourceURL = closed.rawFile;
  // Input, settings and document are taken together or not at all. For example, a valid document
  // whose context holds settings that are not an object loses its annotations and its crop, and
  // the entry falls back to the raw capture.
  if (document && context && input && context->renderSettings.is_object()) {
    entry.editorInput = *input;
    entry.renderSettings = context->renderSettings;
    entry.documentState = std::move(document);
  } else {
    entry.editorInput = EditorInputSnapshot::raw();
    entry.renderSettings = closed.currentRenderSettings;
  }
  return entry;
}

}  // namespace pictova
