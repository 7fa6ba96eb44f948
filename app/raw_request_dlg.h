// CRawRequestDlg: the modeless "HTTP Interaktiv" window. The user contacts a server and port on
// the main document's loader in raw mode and sends a request typed by hand; the answer arrives
// like any load of the main document. At most one window exists at a time.
#pragma once
#include <string>

#include "platform/wx/res_widgets.h"

class CQorHtmlDoc;
class CQorDocLoader;

class CRawRequestDlg : public platform::TemplateDialog {
public:
    // Shows the window for the main document, starting with the last request composed for a
    // document and the host and port of the document's address. The window destroys itself
    // when closed.
    CRawRequestDlg(wxWindow* parent, CQorHtmlDoc* mainDocument);
    ~CRawRequestDlg() override;

    // The window while it exists, else null.
    static CRawRequestDlg* Current();

    bool TransferDataToWindow() override;
    bool TransferDataFromWindow() override;

    // "Kontakt": the fields from the window, then a raw load of "http://server:port/". A port
    // that is not a number from 1 to 65535 starts nothing. False when nothing was started.
    bool OnContact();
    // "Senden": the fields from the window, then the request text, CR LF line ends, on the
    // loader's connection.
    void OnSendRequest();
    // "Schließen" and Escape: raw mode off, and the window goes.
    void OnOK();

    // Windows-1252; the request with the CR LF line ends that go out.
    std::string m_request;
    std::string m_server;
    std::string m_port;

private:
    CQorDocLoader* Loader() const;

    CQorHtmlDoc* m_document;
    bool m_closing = false;
};
