// How a form leaves the program. The forms (CQorForms::OnFormCommand, BuildFormQuery and
// SubmitForm, and BuildMultipartBody below, all in form_submit.cpp) decide what is sent; an
// IFormSender, which the view that owns the forms provides, carries it: a GET through the main
// document's navigation, a POST through the main document's loader, and the message box of a
// submission that cannot be sent.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "view/layout_element.h"

class CQorForms;

class IFormSender {
public:
    virtual ~IFormSender() = default;
    // The URL of ACTION, resolved against the document that holds the form.
    virtual std::string ResolveAction(const std::string& action) = 0;
    // A GET: the main document loads the URL (ACTION + "?" + query, already resolved).
    virtual void LoadUrl(const std::string& url) = 0;
    // A POST on the main document's loader. The loader copies the body. shownBody stands for the
    // body wherever a copy of the request is kept for display: passwords are masked in it.
    virtual void Post(const std::string& url, const std::string& contentType, const char* body,
                      std::size_t length, const std::string& shownBody) = 0;
    // A submission that was not sent: the user is told why.
    virtual void ShowMessage(const std::string& text) = 0;
};

// Who tells the files listed in a file-input control: the form-control windows, or else the
// form's IFormSender, when it implements this too.
class IFileInputList {
public:
    virtual ~IFileInputList() = default;
    // The file names of a file-input control, in list order (none for other controls).
    virtual std::vector<std::string> FileNames(ControlHandle control) = 0;
};

// What the last-request copy of a URL-encoded POST shows for a password's value.
inline constexpr const char* kMaskedPassword = "********";

// The body of a "multipart/form-data" form, built from its controls and sent by POST (nothing is
// sent without METHOD=POST, or when a file cannot be read: the sender's message then says why).
// Nothing happens for an unknown form.
void BuildMultipartBody(CQorForms& forms, ControlHandle clicked, int formIndex);

// An image button (INPUT TYPE=IMAGE) of form formIndex was clicked at (x, y) of its picture:
// the form is sent with name.x and name.y after its other fields, URL-encoded or, for a
// "multipart/form-data" form, as two parts of its body. Nothing happens for an unknown form.
void SubmitFormImage(CQorForms& forms, int formIndex, const std::string& name, int x, int y);
