#pragma once

#include <vector>

#include "image/TextRect.h"
#include "text/TextDetection.h"
#include "text/TextObservation.h"

namespace pictova {

// What the rules miss or cover short because the recogniser misread the string: the passes that
// detectText runs beside each rule. Rectangles are in bitmap pixels (origin bottom-left), as
// findPattern gives them.

// The e-mail rule's covers grown over the whole run of an address's characters each lies on
// ("mail.example-net"), and over a local part split after its full stop ("anna. lopez@...").
std::vector<TextRect> wholeAddressCovers(std::vector<TextRect> rects, const std::vector<TextObservation>& observations,
                                         int bitmapWidth, int bitmapHeight);

// Any rule's covers grown over the words they hold most of: a misread character at a string's
// end or inside it ("923.3" of a card, "AKIABUqmy>-_3pm..." of a key, "EXAMPLE.CO," of an
// address) ends the rule's match, and what follows would stay readable.
std::vector<TextRect> wholeWordCovers(DetectionRule rule, std::vector<TextRect> rects,
                                      const std::vector<TextObservation>& observations, int bitmapWidth, int bitmapHeight);

// Strings of the rule that it never sees, misread: addresses with their "@" read as a letter or
// lost, or a misread top-level domain; cards whose space between two groups was lost. Each is to
// be covered whole where no cover lies yet.
std::vector<TextRect> misreadStringsOf(DetectionRule rule, const std::vector<TextObservation>& observations,
                                       int bitmapWidth, int bitmapHeight);

}  // namespace pictova
