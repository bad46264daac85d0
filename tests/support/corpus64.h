// The 64-bit corpora: code sections of the x86_64-w64-mingw32 runtime archives and of real
// amd64 Debian libraries, in the chunk format of corpus.h.
#pragma once

#include <string>
#include <vector>

#include "tests/support/corpus.h"

namespace kovrel::testing {

// Path of the 64-bit MinGW runtime corpus, empty when the target does not link test_mingw64_corpus.
inline std::string mingw64CorpusPath() {
#ifdef KOVREL_MINGW64_CORPUS_PATH
    return KOVREL_MINGW64_CORPUS_PATH;
#else
    return {};
#endif
}

inline std::vector<CorpusChunk> loadMingw64Corpus() { return loadCorpus(mingw64CorpusPath()); }

// Path of the amd64 Debian library corpus (libgmp, libxml2, libpng16), empty when the target
// does not link test_amd64_library_corpus.
inline std::string amd64LibraryCorpusPath() {
#ifdef KOVREL_AMD64_LIBRARY_CORPUS_PATH
    return KOVREL_AMD64_LIBRARY_CORPUS_PATH;
#else
    return {};
#endif
}

inline std::vector<CorpusChunk> loadAmd64LibraryCorpus() { return loadCorpus(amd64LibraryCorpusPath()); }

}  // namespace kovrel::testing
