// The JPEG decoder: runs the JPEG library on the image's decode thread over the growing download
// buffer, with the user's JPEG settings and a colour reduction that suits the screen, and puts the
// decoded rows into the record's bitmap, which is shown as soon as the header has been read and
// drawn whenever the decoder waits for data. The library's messages go to the frame's status
// line.
#pragma once
#include "image/img_decode_job.h"
#include "platform/message_bus.h"

// The JPEG settings of the section "Settings", as the application read them at start-up; the
// decode thread passes them to every decode. Any thread may read them.
struct JpegSettings {
    int dctMethod = 0;     // 0 slow integer, 1 fast integer, 2 floating point
    int ditherMode = 0;    // 0 none, 1 ordered, 2 Floyd-Steinberg
    bool smooth = false;   // fancy upsampling switched off
    bool twoPass = false;  // two-pass colour quantization
    bool grey = false;     // greyscale output
};
void SetJpegSettings(const JpegSettings& settings);
JpegSettings GetJpegSettings();

// The codes of the add-on message table the decoder installs in the library, and its texts
// (entry i is the text of code 1000 + i; the first and the last entry have none).
constexpr int kJpegFirstAddOnCode = 1000;
constexpr int kJpegLastAddOnCode = 1025;
constexpr int kJpegOutputColorSpaceCode = 1005;  // "BMP output must be grayscale or RGB"
constexpr int kJpegTooManyColorsCode = 1021;     // "Output file format cannot handle %d ..."
const char* const* JpegAddOnMessages();

// The most memory the library may use for one decode; a file that needs more fails with the
// library's error.
constexpr long kJpegMaxMemory = 256L * 1024 * 1024;

// Decodes the job's record. The frame and the message id (WM_QOR_DRAWSTATUSLINE) are where the
// library's messages go, with wParam 1 (show this text); they are kept for every decode. Colours
// are reduced by the screen's depth (GetDisplayCaps): 4 bits to 16 colours, 24 bits not at all,
// any other depth to 256 colours. Returns 0, also for data that end early (the library gets an
// end-of-image marker and the message "Premature end of JPEG file" is shown; the rows so far
// stay) and after a stop; else the library's message code of the failure (JERR_INPUT_EMPTY for
// data that end before their first byte, kJpegOutputColorSpaceCode for CMYK files), whose text
// has already gone to the status line. On a failure the decoder drops its bitmap (job.m_dib),
// which it never frees: the record may still show it until the frame replaces it.
int DecodeJpegImage(platform::TargetHandle frame, platform::MsgId statusMessage, CImgDecodeJob& job,
                    int dctMethod, int ditherMode, bool fancyUpsampling, bool twoPass,
                    bool greyscale);
