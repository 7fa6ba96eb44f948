// The long-lived services of the application, as the rest of the program finds them. The
// application object fills this in during start-up and clears each pointer when it deletes the
// service; a service that does not exist (yet) is null and every user tests it.
#pragma once

class CAuthManager;
class CHistoryList;
class CIconSet;
class IDocCache;
class IFrameSink;
class CQorImgCache;
class CQorNoProxyList;
class CTempFileList;
class CViewerTable;

struct QorServices {
    CHistoryList* history = nullptr;
    IDocCache* docCache = nullptr;
    CQorImgCache* imgCache = nullptr;  // locks itself: any thread may use it
    IFrameSink* frame = nullptr;  // the main frame, once it exists
    CQorNoProxyList* noProxyList = nullptr;
    CViewerTable* viewers = nullptr;
    CTempFileList* tempFiles = nullptr;
    CIconSet* icons = nullptr;  // the built-in pictures, from the palettes' step of start-up on
    CAuthManager* auth = nullptr;  // the authentication store, for the whole run
    // Later services (image cache, style tables, icons, mail dialog, viewer table, temporary
    // files ...) are added here as they are built.
};

QorServices& Services();
