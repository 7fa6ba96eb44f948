// Document archives: writing from the document and its view, reading into temporaries, and the
// commit into the caches once a whole archive has been read.
#include "view/document_archive.h"

#include <cstring>
#include <ctime>
#include <utility>

#include "base/url.h"
#include "platform/archive.h"
#include "view/img_list.h"

const unsigned char kDocumentArchiveMagic[16] = {'Q', 'o', 'r', 'H', 't', 'm', 'l',  'D',
                                                 'o', 'c', ' ', 'V', '0', '3', 0x04, 0x00};

namespace {

constexpr char kDocTag[4] = {'D', 'o', 'c', 0};
constexpr char kImagesTag[7] = {'I', 'm', 'a', 'g', 'e', 's', 0};

// False when the next bytes are not the tag (a short file throws).
bool ReadTag(platform::ArchiveReader& in, const void* tag, std::size_t size) {
    unsigned char got[16];
    in.ReadBytes(got, size);
    return std::memcmp(got, tag, size) == 0;
}

}  // namespace

bool IsArchiveUrlAccepted(const std::string& url) {
    const std::size_t colon = url.find(':');
    if (colon == std::string::npos) return false;
    std::string scheme = url.substr(0, colon);
    for (char& c : scheme) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c < 'a' || c > 'z') return false;
    }
    return scheme == "http" || scheme == "ftp" || scheme == "gopher" || scheme == "file";
}

void WriteDocumentArchive(platform::ArchiveWriter& out, const CArchiveDocument& doc,
                          CQorDocCache* docCache,
                          const std::function<void(platform::ArchiveWriter&)>& writeImages) {
    out.WriteBytes(kDocumentArchiveMagic, sizeof kDocumentArchiveMagic);
    out.WriteBytes(kDocTag, sizeof kDocTag);
    std::string url = doc.url;
    bool written = false;
    if (docCache && !docCache->IsArchiveEntry(url)) {
        docCache->Add(url, doc.scrollX, doc.scrollY, doc.title, doc.header, doc.data,
                      static_cast<long>(doc.length));
        written = docCache->SerializeEntry(out, &url) != 0;
    }
    if (!written) {
        CDocCache entry;
        entry.m_url = CQorDocCache::KeyOf(doc.url);
        entry.m_scrollX = doc.scrollX;
        entry.m_scrollY = doc.scrollY;
        entry.m_title = doc.title;
        entry.m_header = doc.header;
        // The record is written at once: the block is only borrowed.
        if (doc.length > 0xFFFFFFFFu)
            throw platform::ArchiveError(platform::ArchiveError::kBadFormat, "document too long");
        entry.m_data = std::shared_ptr<char>(const_cast<char*>(doc.data), [](char*) {});
        entry.m_length = static_cast<std::uint32_t>(doc.length);
        entry.Serialize(out);
    }
    out.WriteBytes(kImagesTag, sizeof kImagesTag);
    if (writeImages)
        writeImages(out);
    else
        out.WriteU16(0);
}

ArchiveReadResult ReadDocumentArchive(platform::ArchiveReader& in, const CQorDocCache& docCache,
                                      CArchiveContents* contents) {
    CArchiveContents read;
    try {
        if (!ReadTag(in, kDocumentArchiveMagic, sizeof kDocumentArchiveMagic) ||
            !ReadTag(in, kDocTag, sizeof kDocTag))
            return ArchiveReadResult::kNotArchive;
    } catch (const platform::ArchiveError&) {
        // Shorter than its tags: no archive, whatever it is.
        return ArchiveReadResult::kNotArchive;
    }
    try {
        if (!docCache.SerializeEntry(in, &read.document)) return ArchiveReadResult::kDamaged;
        if (!IsArchiveUrlAccepted(read.document.m_url)) return ArchiveReadResult::kDamaged;
        // The key the document is found under when its URL is loaded. Loading the key must
        // give the key again, or the load would miss the entry and fetch (or open) whatever the
        // URL names instead.
        const std::string key =
            CQorDocCache::KeyOf(CUrl::ResolvedText(nullptr, read.document.m_url));
        if (!IsArchiveUrlAccepted(key) || key.find('#') != std::string::npos ||
            CUrl::ResolvedText(nullptr, key) != key)
            return ArchiveReadResult::kDamaged;
        read.document.m_url = key;
        if (!ReadTag(in, kImagesTag, sizeof kImagesTag)) return ArchiveReadResult::kNotArchive;
        if (!CQorImgList::Serialize(in, &read.images)) return ArchiveReadResult::kDamaged;
    } catch (const platform::ArchiveError&) {
        return ArchiveReadResult::kDamaged;
    }
    if (contents) *contents = std::move(read);
    return ArchiveReadResult::kRead;
}

void CommitDocumentArchive(const CArchiveContents& contents, CQorDocCache* docCache,
                           CQorImgCache* imgCache) {
    if (docCache) docCache->PutArchiveEntry(contents.document);
    if (imgCache) imgCache->PutArchiveImages(contents.images);
}
