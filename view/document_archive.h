// Document archives (".qor"): one document with the pictures its view shows, in one file, so
// that it can be shown again without a network. The file is the program's magic, the tag "Doc",
// the document's record as the document cache writes one, the tag "Images" and the image list's
// record (elements of the image cache).
//
// An archive may come from anywhere. It is read whole into temporaries first; only a complete
// one reaches the caches, where its entries serve this run and are never written to the cache
// files, and its URLs only key those entries (nothing read names a file).
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "image/img_cache.h"
#include "net/doc_cache.h"

namespace platform {
class ArchiveReader;
class ArchiveWriter;
}  // namespace platform

// The 16 bytes every archive starts with: "QorHtmlDoc V03" 04 00.
extern const unsigned char kDocumentArchiveMagic[16];

// What an archive holds, read but not yet committed.
struct CArchiveContents {
    CDocCache document;  // its URL resolved and without fragment
    std::vector<CImgCacheEl> images;
};

enum class ArchiveReadResult {
    kNotArchive,  // a tag does not match: the file is an ordinary one
    kDamaged,     // cut short, damaged, or a URL of a scheme the program does not load
    kRead,
};

// The document as Save writes it: its URL, scroll position, title, response header and raw data
// (not owned; they must outlive the call).
struct CArchiveDocument {
    std::string url;
    int scrollX = 0;
    int scrollY = 0;
    std::string title;
    std::string header;
    const char* data = nullptr;
    std::size_t length = 0;
};

// Writes the archive. The document is stored in the document cache first and its entry written
// from there; when the cache cannot hold it (no slot), or the cached entry came from an archive
// (storing over it would make it an ordinary entry, saved at exit), the record is written from
// the document itself. writeImages writes the image list's record (CQorImgList::Serialize).
// Write errors throw ArchiveError.
void WriteDocumentArchive(platform::ArchiveWriter& out, const CArchiveDocument& doc,
                          CQorDocCache* docCache,
                          const std::function<void(platform::ArchiveWriter&)>& writeImages);

// Reads a whole archive into contents; the caches are not touched. docCache reads the record
// (its allocator gives the data block). Read errors of the file itself count as damage.
ArchiveReadResult ReadDocumentArchive(platform::ArchiveReader& in, const CQorDocCache& docCache,
                                      CArchiveContents* contents);

// Puts what was read into the caches: the document into slot 0 of the document cache (nothing
// when it has no slot), the pictures into the first slots of the image cache. Either cache may
// be null.
void CommitDocumentArchive(const CArchiveContents& contents, CQorDocCache* docCache,
                           CQorImgCache* imgCache);

// Whether the stored document URL is one the program loads: http, ftp, gopher or file.
bool IsArchiveUrlAccepted(const std::string& url);
