// The VEX corpora, in the chunk format of corpus.h: vector, bit-manipulation and crypto code
// compiled for 32- and 64-bit code, and amd64 libgcrypt and libdav1d.
#pragma once

#include <string>
#include <vector>

#include "tests/support/corpus.h"

namespace kovrel::testing {

// Paths are empty when the target does not link the corpus's test_..._corpus library.
inline std::string vex32CorpusPath() {
#ifdef KOVREL_VEX32_CORPUS_PATH
    return KOVREL_VEX32_CORPUS_PATH;
#else
    return {};
#endif
}

inline std::string vex64CorpusPath() {
#ifdef KOVREL_VEX64_CORPUS_PATH
    return KOVREL_VEX64_CORPUS_PATH;
#else
    return {};
#endif
}

inline std::string amd64VectorCorpusPath() {
#ifdef KOVREL_AMD64_VECTOR_CORPUS_PATH
    return KOVREL_AMD64_VECTOR_CORPUS_PATH;
#else
    return {};
#endif
}

inline std::vector<CorpusChunk> loadVex32Corpus() { return loadCorpus(vex32CorpusPath()); }
inline std::vector<CorpusChunk> loadVex64Corpus() { return loadCorpus(vex64CorpusPath()); }
inline std::vector<CorpusChunk> loadAmd64VectorCorpus() { return loadCorpus(amd64VectorCorpusPath()); }

}  // namespace kovrel::testing
