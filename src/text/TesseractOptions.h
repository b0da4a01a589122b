#pragma once

#include <string>

namespace pictova {

// How the Tesseract provider reads a bitmap. The defaults are what bench/text measured best on
// screenshots (see bench/text/README.md).
struct TesseractOptions {
  // Tesseract's page segmentation mode (3 = automatic layout analysis, 11 = sparse text).
  int pageSegmentationMode = 11;
  // Tesseract's own second pass on inverted lines when a line reads badly. Slow; our own
  // per-band inversion of dark backgrounds covers dark themes.
  bool tesseractInversionPass = false;
  // Bands with a dark background are inverted before recognition (light text on dark).
  bool invertDarkBands = true;
  // Tesseract's word lists. Screenshots are full of names, addresses and keys that are not
  // words; without the lists the recogniser reads them as drawn, and faster.
  bool dictionaries = false;
  // Horizontal bands recognised in parallel, cut along blank rows. 0 = three per worker thread:
  // a window's text is rarely spread evenly, and bands handed out as threads come free keep both
  // cores busy to the end.
  int bands = 0;
  // A bitmap with this many pixels per point or more is recognised at half size. A 2x capture is
  // read as it is: halved, the small text of a HiDPI terminal or table (11 to 13 points) is read
  // far worse, and the second looks its misreadings cost take longer than the pixels saved.
  double halveFromScale = 3.0;
  // The grey image is enlarged by this factor before recognition (1 = as captured).
  double upscale = 1.0;
  // A band whose lines of text are at most smallTextLineHeight pixels high (as typicalTextLineHeight
  // measures them: about 9 for 11 px text, 11 for 12 px) is enlarged by smallTextUpscale before it
  // is read (1 = never). 12 px text counts: in a narrow face its letters stand too close to be
  // told apart as drawn ("5006 S216" for "5905 5216").
  double smallTextUpscale = 1.5;
  int smallTextLineHeight = 11;
  // Rows the first pass read in pieces of several lines, with characters dropped between them,
  // are read again whole as one line (compact JSON and log lines).
  bool brokenRowLook = true;
  // Lines the first pass left out altogether (ink of characters in a row outside every word it
  // read) are read as single lines.
  bool unreadLineLook = true;
  // Runs of words the recogniser gave a low confidence, none of them looking like what the rules
  // find, are read again enlarged by secondLookScale, and kept when it trusts the new reading more.
  bool doubtfulWordLook = true;
  // Words that look like what the redaction rules find (an "@", numbers with separators, long
  // identifiers) are read a second time, enlarged by secondLookScale, as single lines limited to
  // the characters of addresses and identifiers. Small text is misread far more often than large.
  bool secondLook = true;
  double secondLookScale = 2.0;
  bool secondLookWhitelist = true;
  // Language data name; the recognition data is found where Tesseract looks by default
  // (TESSDATA_PREFIX or the system folder).
  std::string language = "eng";
  std::string dataPath;  // empty = Tesseract's default
};

}  // namespace pictova
