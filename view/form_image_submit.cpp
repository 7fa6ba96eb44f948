// The image button's submission: see form_submit.h.
#include "view/form_submit.h"

void SubmitFormImage(CQorForms& forms, int formIndex, const std::string& name, int x, int y) {
    (void)forms;
    (void)formIndex;
    (void)name;
    (void)x;
    (void)y;
}
