// Fuzz target of the document archive reader: any bytes are read without a crash and without
// allocating more than the file holds; what it accepts has a URL the program loads and commits
// to caches that then write none of it to their files.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/mem.h"
#include "fuzz/doc_cache_fuzz_config.h"
#include "image/img_cache.h"
#include "net/doc_cache.h"
#include "platform/archive.h"
#include "view/document_archive.h"

namespace {

CDocCacheConfig Config(std::size_t limit) {
    return FuzzDocCacheConfig(limit, 3);
}

std::vector<std::uint8_t> DocFile(CQorDocCache& docs) {
    platform::ArchiveWriter out;
    docs.Serialize(out);
    return out.Buffer();
}

// The pictures the image cache's file would bring back.
int ImgFileCount(const CQorImgCache& images) {
    platform::ArchiveWriter out;
    images.Store(out, {});
    platform::ArchiveReader in(out.Buffer().data(), out.Buffer().size());
    CQorImgCache back(1);
    back.Load(in, 1, {});
    return back.GetCount();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CQorDocCache docs(Config(size));
    CQorImgCache images(2);
    const std::vector<std::uint8_t> before = DocFile(docs);
    CArchiveContents contents;
    platform::ArchiveReader in(data, size);
    if (ReadDocumentArchive(in, docs, &contents) != ArchiveReadResult::kRead) return 0;
    if (!IsArchiveUrlAccepted(contents.document.m_url)) __builtin_trap();
    // Loading the key finds the entry again: it holds no fragment.
    if (CQorDocCache::KeyOf(contents.document.m_url) != contents.document.m_url) __builtin_trap();
    for (const CImgCacheEl& el : contents.images)
        if (!el.m_dib || !el.m_dib->IsValid()) __builtin_trap();

    CommitDocumentArchive(contents, &docs, &images);
    if (!docs.Contains(contents.document.m_url)) __builtin_trap();
    if (DocFile(docs) != before || ImgFileCount(images) != 0) __builtin_trap();
    return 0;
}
