// The texts by which the frame reports a decoder's result: every code's text as the status line
// shows it (placeholders kept), and no text for 9005.
#include <gtest/gtest.h>

#include "image/img_decode_job.h"
#include "platform/codepage.h"
#include "platform/resource_store.h"

namespace {

// Walks a table of result codes and asks the resource store about each one: whether it has a text,
// and whether that text equals the expected one byte for byte. The expected texts are written in
// UTF-8 and converted before the comparison.
TEST(DecoderTexts, EveryResultCodeHasItsText) {
    struct Row {
        unsigned id;
        const char* utf8;  // null: no text
    };
    const Row rows[] = {
        {img_result::kUnexpectedEnd, "Unerwartetes Dateiende bei %s"},
        {img_result::kNotGif, "Datei ist kein Gif Bild"},
        {img_result::kBadVersion, "Version ist nicht ild"},
        {img_result::kNoColorTable, nullptr},
        {img_result::kTooWide, "Das Bild ist zu breit, oder der Faktor ist zu groß"},
        {img_result::kCodeSize, "unterschiedliche Farbanzahl in %s"},
        {img_result::kNoMemory, "Nicht genügend Speicherplatz"},
        {img_result::kCodeAboveTable, "Kompressionscode größer als Tabellenindex"},
        {img_result::kTableFull, "Überlauf in der Kompressionstabelle"},
        {img_result::kStackOverflow, "Überlauf im Ausgabestapel"},
        {9012, "Bitmap konnte nicht erzeugt werden"},
        {9013, "Zusätzliche Daten zwischen Header und Image in %s"},
        {9100, "Fehler beim Lesen des Bildes"},
        {9101, "XPM Bilder können nicht verarbeitet werden!"},
        {9102, "Keine Angaben über die Breite des Bildes"},
        {9103, "Keine Angaben über die Höhe des Bildes"},
        {9104, "Zu wenig Speicher zur Erzeugung des Bildes"},
        {9105, "Fehler beim Lesen der Bits des Bildes"},
        {9106, "Bitmap konnte nicht erzeugt werden"},
    };
    const platform::ResourceStore& store = platform::ResourceStore::Instance();
    for (const Row& r : rows) {
        // All rows share the same checks, so the id is attached to a failure to tell which row it
        // came from.
        SCOPED_TRACE(r.id);
        // Works in both directions: a row with null fails if the store does have a string for that
        // id.
        EXPECT_EQ(store.HasString(r.id), r.utf8 != nullptr);
        if (r.utf8) {
            // The store's texts are in code page 1252, where "ß" is the single byte DF; in UTF-8
            // it is C3 9F, so an unconverted comparison would fail on umlauts.
            EXPECT_EQ(store.GetString(r.id), platform::Utf8ToCp1252(r.utf8));
        }
    }
}

}  // namespace
