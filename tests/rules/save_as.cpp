// Saves a file as whoever runs it, for the tests that save as other users:
//   save_as TARGET BYTES [SPARE_FOLDER]
// Exit status 0 when the save succeeds, 1 when it fails.
#include "output_files.h"

int main(int argc, char **argv) {
    if (argc < 3) return 2;
    return qdx::SaveFileAtomically(argv[1], argv[2], argc > 3 ? argv[3] : "") ? 0 : 1;
}
