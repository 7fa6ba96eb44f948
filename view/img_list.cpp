// The image list's records, URL table, sizing and drawing.
#include "view/img_list.h"

namespace {
std::atomic<std::uint32_t> g_idCounter{0};
}  // namespace

CUrlDib::CUrlDib(std::string url, DibPtr dib) : m_url(std::move(url)), m_dib(std::move(dib)) {}
CUrlDib::~CUrlDib() = default;

CImgListEl::CImgListEl(CQorImgList* list) : m_list(list) {}
CImgListEl::~CImgListEl() {
    if (m_decodeThread.joinable()) m_decodeThread.join();
}

CImgListEl::Data CImgListEl::SnapshotData() const {
    std::lock_guard<std::mutex> lock(m_dataMutex);
    return m_data;
}

void CImgListEl::StoreData(long received, long total, ReceiveBufferPtr buffer) {
    std::lock_guard<std::mutex> lock(m_dataMutex);
    m_data.received = received;
    m_data.total = total;
    m_data.buffer = std::move(buffer);
}

CQorImgList::CQorImgList(IImgListOwner* owner) : m_owner(owner) {}
CQorImgList::~CQorImgList() {
    RemoveAll();
}
void CQorImgList::SetDrawOptions(bool imgBorder, bool imagesWhileLoading) {
    m_imgBorder = imgBorder;
    m_imagesWhileLoading = imagesWhileLoading;
}
ImageId CQorImgList::FindOrAdd(const std::string&, const std::string&, POSITION,
                               const std::string&, int, int, int, int, int) {
    return 0;
}
ImageId CQorImgList::AddBackground(const std::string&) {
    return kBackgroundImageId;
}
CImgListEl* CQorImgList::FindById(ImageId) const {
    return nullptr;
}
void CQorImgList::SetLinked(ImageId) {}
void CQorImgList::SetHasImage(ImageId) {}
void CQorImgList::SetIsMap(ImageId) {}
bool CQorImgList::IsLinked(ImageId) const {
    return false;
}
bool CQorImgList::HasImage(ImageId) const {
    return false;
}
void CQorImgList::SetAlign(ImageId, int) {}
void CQorImgList::SetFormImage(ImageId, int, const std::string&) {}
void CQorImgList::AddOverlay(ImageId, ImageId, int, int, int, int) {}
void CQorImgList::RemoveAll() {
    std::vector<std::unique_ptr<CImgListEl>> records;
    std::vector<std::unique_ptr<CUrlDib>> entries;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        records.swap(m_records);
        entries.swap(m_urlDibs);
    }
}
int CQorImgList::RecordCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(m_records.size());
}
bool CQorImgList::LookupDib(const std::string&, DibPtr*) const {
    return false;
}
DibPtr CQorImgList::SetUrlDib(const std::string&, DibPtr dib) {
    return dib;
}
void CQorImgList::SetDib(ImageId, DibPtr) {}
bool CQorImgList::AttachDib(const std::string&, const DibPtr&) {
    return false;
}
void CQorImgList::SetLinkColor(ColorRef colour) {
    m_linkColor = colour;
}
void CQorImgList::DrawImage(ImageId, Painter&) {}
int CQorImgList::OnImageProgress(ImageId, long, long, ReceiveBufferPtr) {
    return 0;
}
void CQorImgList::StartDecodeThread(CImgListEl*) {}
ImageId CQorImgList::NextId() {
    return kFirstImageId + g_idCounter.fetch_add(1);
}
void CQorImgList::ResetIdCounterForTests() {
    g_idCounter = 0;
}
