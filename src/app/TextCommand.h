#pragma once

namespace pictova {

// "pictova text IN [--json]": recognises the text of an image file with the editor's recogniser
// and rules. Plain output is the recognised lines; --json adds the sensitive rectangles (with the
// rule that found each) and the word rectangles, in image points with the origin at the
// bottom-left. argv[0] is the command's own name ("text"). Returns the exit status.
int runTextCommand(int argc, char** argv);

}  // namespace pictova
