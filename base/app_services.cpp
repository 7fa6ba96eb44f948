// The one record of the application's long-lived services.
#include "base/app_services.h"

QorServices& Services() {
    static QorServices services;
    return services;
}
