// The document and its navigation. LoadURL keeps the program's order of effects, because the
// history, the URL field and the caption must tell the same story whichever way a page arrives.
#include "app/html_doc.h"

#include <cctype>
#include <climits>
#include <cstring>
#include <iterator>
#include <vector>

#include "app/header_value.h"
#include "app/status_line.h"
#include "base/app_services.h"
#include "base/mem.h"
#include "base/registered_messages.h"
#include "net/doc_cache.h"
#include "net/doc_loader.h"
#include "platform/archive.h"
#include "platform/file_replace.h"
#include "platform/message_bus.h"
#include "platform/paths.h"
#include "platform/resource_store.h"
#include "ui/temp_file_list.h"
#include "view/document_archive.h"

namespace {

constexpr unsigned kUnknownTitleId = 61221;  // "Unbekannter Titel"
constexpr int kAnchorTopMargin = 30;         // an anchor stands this far below the top edge
constexpr std::size_t kDataPadding = 10;     // zero bytes behind the data, for the parser
constexpr unsigned kSaveFilterId = 61216;    // the save dialog's file types
constexpr mode_t kSavedFileMode = 0644;      // a saved page is an ordinary file of the user's
constexpr unsigned kFileErrorId = 20002;     // "Eine Datei-Ausnahmesituation ..."

bool IsDrivePath(const std::string& path) {
    return path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
}

CQorHtmlDoc::MailHook& MailHookSlot() {
    static CQorHtmlDoc::MailHook hook;
    return hook;
}

// The address of a mailto: URL: the text behind the scheme and its colon, without a fragment.
std::string MailtoAddress(const std::string& url) {
    const std::size_t colon = url.find(':');
    std::string address = colon == std::string::npos ? std::string() : url.substr(colon + 1);
    const std::size_t hash = address.find('#');
    if (hash != std::string::npos) address.erase(hash);
    return address;
}

}  // namespace

void CQorHtmlDoc::SetMailHook(MailHook hook) {
    MailHookSlot() = std::move(hook);
}

CQorHtmlDoc::CQorHtmlDoc() : m_url(std::make_unique<CUrl>(nullptr)) {
    // Set directly: resolving would ask the main document for a base, and this may be it.
    m_url->m_url = "file:///";
}

CQorHtmlDoc::~CQorHtmlDoc() {
    // The loader goes first: it may still write into the data and the URL.
    m_loader.reset();
    ReleaseData();
}

bool CQorHtmlDoc::IsMainDocument() const {
    IFrameSink* frame = Services().frame;
    return frame && frame->GetMainDocument() == this;
}

void CQorHtmlDoc::RecordHistory(const std::string& url, const std::string& title,
                                const ScrollPos& scroll) {
    if (CHistoryList* history = Services().history) history->AddHistory(url, title, &scroll);
}

int CQorHtmlDoc::LoadURL(const std::string& text) {
    if (!platform::TagCheck(this)) return 0;

    CUrl resolved(m_url.get(), text);
    const unsigned navigation = ++m_navigations;

    if (m_view) m_view->ClearRefresh();
    // Mail goes through the mail dialog; the page, the history and the URL field stay as they
    // are, whatever the dialog's answer.
    if (resolved.GetScheme() == "mailto") {
        const MailHook& mail = MailHookSlot();
        return mail ? mail(MailtoAddress(resolved.m_url)) : 0;
    }
    // A BASE and the META lines of the page shown so far belong to no other page.
    m_urlFromBase = false;
    m_metaLines.clear();

    const bool isMain = IsMainDocument();
    IFrameSink* frame = Services().frame;
    if (isMain) {
        frame->ResetFrameSets();
        frame->HideSearchBar();
        frame->ResetLinkToolBar();
        if (CTempFileList* temps = Services().tempFiles) temps->DeleteAll();
        // The program palette is reset here once images exist.
        // The program's own page (the history page) is no visit of the user's.
        if (m_data && m_length >= 1 && !m_generated) RecordHistory(m_url->m_url, m_title, m_scroll);
        frame->SetUrlFieldText(resolved.m_url);
    }

    if (m_view) {
        m_view->ResetColors();
        m_view->ResetPageState();
        m_view->ClearImageList();
        m_view->SetPlainText(false);
        m_view->SetSourceMode(false);
    }

    if (m_archiveEntry && CQorDocCache::KeyOf(resolved.m_url) == m_archiveEntry->m_url) {
        const CDocCache& e = *m_archiveEntry;
        if (SetData(e.m_data.get(), e.m_length)) {
            SetHeader(e.m_header);
            m_title = e.m_title;
            m_scroll = {e.m_scrollX, e.m_scrollY};
            return ShowCachedDocument(resolved, isMain);
        }
    }
    IDocCache* cache = Services().docCache;
    if (cache && cache->Lookup(resolved.m_url, this)) return ShowCachedDocument(resolved, isMain);

    m_scroll = {0, 0};
    SetHeader(std::string());
    if (isMain) {
        const std::string title = platform::LoadResString(kUnknownTitleId);
        RecordHistory(resolved.m_url, title, ScrollPos{});
        m_title = title;
        // The frame's handler checks the pointer against the live registry before using it.
        platform::MessageBus::Instance().Post(frame->FrameHandle(), WM_QOR_SETTITLE, 0,
                                              reinterpret_cast<platform::LParam>(
                                                  static_cast<IDocument*>(this)));
    }
    if (m_view) {
        m_view->DropFetchQueue();
        m_view->RewindElements();
        m_view->InvalidateAll();
    }
    if (m_loader) {
        m_loader->StartDocumentLoad(resolved.m_url, this, m_view);
    } else if (frame) {
        // Without a loader the address is at least shown where the loader's progress would be.
        PostStatusText(frame->FrameHandle(), resolved.m_url);
    }
    // A file load may have shown an archive at once, whose navigation set the address.
    if (navigation == m_navigations) m_url->m_url = resolved.m_url;
    return 0;
}

int CQorHtmlDoc::ShowCachedDocument(const CUrl& resolved, bool isMain) {
    IFrameSink* frame = Services().frame;

    std::string type = GetHeaderValue(m_header, "CONTENT-TYPE:");
    std::string clean;
    for (char c : type)
        if (c != ' ' && c != '\r') clean += c;
    if (clean == "text/plain" && m_view) m_view->SetPlainText(true);

    if (resolved.GetUrlWithoutFragment() == m_url->GetUrlWithoutFragment()) {
        m_url->m_url = resolved.m_url;
        if (isMain) RecordHistory(resolved.m_url, m_title, m_scroll);
        const std::string fragment = m_url->GetFragment();
        int left = 0;
        int top = 0;
        if (m_view && !fragment.empty() && m_view->FindAnchor(fragment, &left, &top)) {
            m_scroll = {left, top - kAnchorTopMargin};
            m_view->ScrollTo(m_scroll.x, m_scroll.y);
            if (frame && frame->GetAllImgs()) frame->LoadNextImage(m_view);
            return 1;
        }
    }

    m_url->m_url = resolved.m_url;
    if (isMain) RecordHistory(resolved.m_url, m_title, m_scroll);
    if (m_view) {
        m_view->Redisplay();
        if (frame && frame->GetAllImgs()) frame->LoadNextImage(m_view);
    }
    return 1;
}

void CQorHtmlDoc::SetTitle(const std::string& title) {
    m_title = title;
    if (m_titleHook) m_titleHook(title);
}

std::string CQorHtmlDoc::FilePathToUrl(const std::string& path) {
    if (IsDrivePath(path) || path.find('\\') != std::string::npos) {
        std::string url = "file:///" + path;
        const std::size_t colon = url.find(':', 8);
        if (colon != std::string::npos) url[colon] = '|';
        for (char& c : url)
            if (c == '\\') c = '/';
        return url;
    }
    // "file:///" before an absolute name would give four slashes, and a relative name would be
    // taken from the root; the file URL of the absolute name is what the path means here.
    return platform::PathToFileUrl(path);
}

bool CQorHtmlDoc::OnOpenDocument(const std::string& path) {
    if (path.empty()) return true;
    if (!LoadDocumentArchive(path)) LoadURL(FilePathToUrl(path));
    return true;
}

int CQorHtmlDoc::SaveDocumentArchive(const std::string& path) {
    if (!m_view) return 0;
    CArchiveDocument doc;
    doc.url = m_url->m_url;
    doc.scrollX = m_scroll.x;
    doc.scrollY = m_scroll.y;
    doc.title = m_title;
    doc.header = m_header;
    doc.data = m_data;
    doc.length = m_data && m_length > 0 ? static_cast<std::size_t>(m_length) : 0;
    auto* cache = dynamic_cast<CQorDocCache*>(Services().docCache);
    IDocView* view = m_view;
    try {
        platform::ReplaceArchiveFile(path, [&](platform::ArchiveWriter& out) {
            WriteDocumentArchive(out, doc, cache, [view](platform::ArchiveWriter& w) {
                if (!view->SerializeImages(w)) w.WriteU16(0);
            });
        });
    } catch (const platform::ArchiveError&) {
        return 0;
    }
    return 1;
}

int CQorHtmlDoc::LoadDocumentArchive(const std::string& path) {
    auto* cache = dynamic_cast<CQorDocCache*>(Services().docCache);
    if (!m_view || !cache) return 0;
    CArchiveContents contents;
    ArchiveReadResult result = ArchiveReadResult::kNotArchive;
    try {
        platform::ArchiveReader in(path);
        result = ReadDocumentArchive(in, *cache, &contents);
    } catch (const platform::ArchiveError&) {
        return 0;  // cannot be opened
    }
    if (result == ArchiveReadResult::kNotArchive) return 0;
    if (result == ArchiveReadResult::kDamaged) {
        // Nothing of it reached the caches, and it is no page to show as text either.
        if (LoaderHooks().messageBox)
            LoaderHooks().messageBox(platform::LoadResString(kFileErrorId));
        return 1;
    }
    CommitDocumentArchive(contents, cache, Services().imgCache);
    m_archiveEntry = &contents.document;
    LoadURL(contents.document.m_url);
    m_archiveEntry = nullptr;
    return 1;
}

bool CQorHtmlDoc::OnSaveDocument(const std::string& path) {
    const std::size_t length = m_data && m_length > 0 ? static_cast<std::size_t>(m_length) : 0;
    return platform::ReplaceFileContents(path, m_data, length, kSavedFileMode);
}

int CQorHtmlDoc::ExportDocumentText(char** buffer, long* length, bool quote) {
    if (!m_view || !m_data || m_length <= 0 || !buffer || !length) return 0;
    return m_view->ExportText(quote, buffer, length) ? 1 : 0;
}

int CQorHtmlDoc::SaveAsText(const std::string& path) {
    char* text = nullptr;
    long length = 0;
    if (!ExportDocumentText(&text, &length, false)) return 0;
    const bool ok =
        platform::ReplaceFileContents(path, text, static_cast<std::size_t>(length), kSavedFileMode);
    MemFree(text);
    return ok ? 1 : 0;
}

std::string CQorHtmlDoc::ProposedFileName(const std::string& url) {
    CUrl parsed(nullptr);
    parsed.m_url = url;
    const std::string path = parsed.GetPath();
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string CQorHtmlDoc::SaveFilter() {
    // The resource's pairs up to its empty end ("||"), as the toolkit's dialog takes them.
    std::string filter = platform::LoadResString(kSaveFilterId);
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t bar; (bar = filter.find('|', start)) != std::string::npos; start = bar + 1)
        parts.push_back(filter.substr(start, bar - start));
    std::string out;
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].empty()) break;
        if (!out.empty()) out += '|';
        out += parts[i] + '|' + parts[i + 1];
    }
    return out;
}

int CQorHtmlDoc::SaveTypeOfFilterIndex(int index) {
    static constexpr int kOffered[] = {kSaveHtml, kSaveText, kSaveArchive, kSaveAll};
    if (index < 0 || index >= static_cast<int>(std::size(kOffered))) return kSaveHtml;
    return kOffered[index];
}

std::string CQorHtmlDoc::WithExtension(const std::string& path, int type) {
    const std::size_t slash = path.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    if (path.find('.', nameStart) != std::string::npos) return path;
    return path + (type == kSaveText ? ".txt" : type == kSaveArchive ? ".qor" : ".htm");
}

bool CQorHtmlDoc::OnFileSaveAs(const SaveDialog& ask) {
    if (!ask) return true;
    SaveChoice choice = ask(ProposedFileName(m_url->m_url), SaveFilter(), "htm");
    if (choice.path.empty()) return true;
    const std::string path = WithExtension(choice.path, choice.type);
    // Every writer leaves the chosen file as it was when it fails, so nothing is removed here:
    // the file may be one the user meant to overwrite.
    bool ok = false;
    switch (choice.type) {
        case kSaveText:
            ok = SaveAsText(path) != 0;
            break;
        case kSaveArchive:
            ok = SaveDocumentArchive(path) != 0;
            break;
        default:
            ok = OnSaveDocument(path);
            break;
    }
    // The document keeps the page's title; only the recent files learn the path.
    if (ok && m_recentFileHook) m_recentFileHook(path);
    return ok;
}

void CQorHtmlDoc::OnReload() {
    IFrameSink* frame = Services().frame;
    IDocument* main = frame ? frame->GetMainDocument() : nullptr;
    if (!platform::TagCheck(main)) main = this;
    // The reload goes through the document load, so that the data come back to this document
    // and its view (a bare load with id 0 would deliver to no document at all).
    if (IDocLoader* loader = main->GetLoader()) loader->StartDocumentLoad(m_url->m_url, this, m_view);
    if (m_view) m_view->Redisplay();
}

void CQorHtmlDoc::StopLoading() {
    if (m_loader && m_loader->IsBusy()) m_loader->StopLoad();
}

void CQorHtmlDoc::Clear() {
    ReleaseData();
    m_url->m_url.clear();
    m_urlFromBase = false;
    m_metaLines.clear();
    m_metaParse = 0;
    SetHeader(std::string());
    m_scroll = {0, 0};
    SetTitle(std::string());
}

std::string CQorHtmlDoc::GetDataText() const {
    if (!m_data || m_length <= 0) return {};
    return std::string(m_data, static_cast<std::size_t>(m_length));
}

bool CQorHtmlDoc::SetData(const char* bytes, std::size_t length) {
    ReleaseData();
    if (length > static_cast<std::size_t>(LONG_MAX) - kDataPadding) return false;
    char* block = static_cast<char*>(MemAlloc(0, length + kDataPadding));
    if (!block) return false;
    if (length) std::memcpy(block, bytes, length);
    m_data = block;
    m_length = static_cast<long>(length);
    return true;
}

bool CQorHtmlDoc::TakeGeneratedPage(const std::string& title, const std::string& page) {
    m_title = title;
    m_scroll = {0, 0};
    m_url->m_url = "file:///";
    m_header.clear();
    if (!SetData(page.data(), page.size())) return false;
    m_generated = true;
    return true;
}

void CQorHtmlDoc::AdoptData(char* block, long length) {
    ReleaseData();
    m_data = block;
    m_length = block && length > 0 ? length : 0;
}

void CQorHtmlDoc::ReleaseData() {
    m_generated = false;
    MemFree(m_data);
    m_data = nullptr;
    m_length = 0;
}
