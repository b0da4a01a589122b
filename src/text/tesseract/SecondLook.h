#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "text/TesseractOptions.h"
#include "text/tesseract/ReadLine.h"

namespace tesseract {
class TessBaseAPI;
}

namespace pictova {

// The second look: the words of the band that look like what the redaction rules find are read
// again, one at a time, grown over the ink that continues them, enlarged, at full contrast, as
// single lines limited to the characters of what they look like; each new reading takes the
// place of whatever the first pass read there. band is the grey picture the engine read (width x
// height, dark text on light); the engine is left as it was configured for the first pass.
void readSensitiveWordsAgain(tesseract::TessBaseAPI& api, std::vector<ReadLine>& lines, const std::uint8_t* band,
                             int width, int height, const TesseractOptions& options);

// The reading limited to an address's characters with the "@" that the unlimited reading of the
// same region saw put where it stands: in the gap between two characters of the limited reading,
// in place of a "G" or a "Q" read there, or on the nearer side of a letter whose box took its ink.
// The unlimited reading keeps a small capital address's "@" and loses its full stops
// ("OLGA.LOPEZ@MAILEXAMPLENE]"), the limited one the other way round
// ("OLGA._LOPEZMAIL.EXAMPLE.NEI"). Nothing when the unlimited reading has no "@".
std::optional<std::vector<ReadWord>> withAtOf(std::vector<ReadWord> limited, const std::vector<ReadWord>& unlimited);

// Whether the first "@" of the reading stands between a name and a domain: letters right after
// it, and a letter among the three characters before it. A "0" of a key or a card read as "@" has
// digits or hexadecimal pairs about it ("53d0@a8c9", "8417-@0816").
bool betweenNames(const std::vector<ReadWord>& words);

// The first pass's "@" put into a reading that lost it where it stood (as withAtOf puts it), when
// it then stands between a name and a domain. Put in beside a character whose box took its ink,
// it may have gone to the wrong side of it ("MARTINS@4ACMEIO"): the other side is tried too.
// Nothing when neither does.
std::optional<std::vector<ReadWord>> withEarlierAt(std::vector<ReadWord> reading, const std::vector<ReadWord>& earlier);

}  // namespace pictova
