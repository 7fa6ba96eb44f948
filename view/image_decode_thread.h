// The image decode thread: one per received image. It finds the kind of the data, runs the
// decoder for it, and sends the finished job to the main frame before it signals the record.
#pragma once
#include "image/img_decode_job.h"

// The decoder for a content kind (net/content_kind.h), or null for data this program cannot
// decode (the thread then gives 9002).
using ImageDecoderFn = int (*)(CImgDecodeJob& job);
ImageDecoderFn ImageDecoderForKind(int kind);

// The thread procedure. Takes the job, which it deletes before it returns 0. The starter has set
// the record's thread-started byte, cleared its done event and filled the job's frame and view.
// Steps: a record whose destructor has begun ends the thread at once (done event set, no
// message); else sniff, decode, DecodeEnded, one synchronous WM_QOR_IMGCONVERTED (wParam 0,
// lParam the job) to the frame, delete the job, set the done event.
unsigned ImageDecodeThreadProc(CImgDecodeJob* job);
