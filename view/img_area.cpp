// Image-map areas: reading a SHAPE text and testing points against the regions it gives.
#include "view/img_area.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <utility>

namespace {

// Page numbers are clamped to this magnitude, so that the doubled coordinates of the tests and
// their cross products stay well inside 64 bits. No picture is anywhere near as large.
constexpr std::int64_t kCoordLimit = std::int64_t{1} << 28;

std::int64_t ClampCoord(std::int64_t v) {
    return std::clamp(v, -kCoordLimit, kCoordLimit);
}

bool IsSpace(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// A decimal number at text[*pos] after optional white space and sign, as %d reads it; false
// (position unchanged) when no digit follows. Saturates at the int range.
bool ReadNumber(const std::string& text, std::size_t* pos, int* out) {
    std::size_t i = *pos;
    while (i < text.size() && IsSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    long long value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
        value = std::min<long long>(value * 10 + (text[i] - '0'), LLONG_MAX / 20);
    if (negative) value = -value;
    *out = static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
    *pos = i;
    return true;
}

std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The comma-separated numbers after the first blank; a piece that holds no number counts as 0,
// an empty piece after a final comma not at all.
std::vector<int> PolygonNumbers(const std::string& shape) {
    std::vector<int> numbers;
    const std::size_t blank = shape.find(' ');
    if (blank == std::string::npos) return numbers;
    std::size_t start = blank + 1;
    for (;;) {
        const std::size_t comma = shape.find(',', start);
        const std::string piece =
            shape.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        const bool blankPiece = std::all_of(piece.begin(), piece.end(), IsSpace);
        if (comma == std::string::npos && blankPiece) break;
        std::size_t at = 0;
        int value = 0;
        numbers.push_back(ReadNumber(piece, &at, &value) ? value : 0);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return numbers;
}

}  // namespace

CImgRegion CImgRegion::Rect(std::int64_t left, std::int64_t top, std::int64_t right,
                            std::int64_t bottom) {
    CImgRegion r;
    r.m_left = ClampCoord(std::min(left, right));
    r.m_right = ClampCoord(std::max(left, right));
    r.m_top = ClampCoord(std::min(top, bottom));
    r.m_bottom = ClampCoord(std::max(top, bottom));
    r.m_kind = r.m_left < r.m_right && r.m_top < r.m_bottom ? Kind::kRect : Kind::kEmpty;
    return r;
}

CImgRegion CImgRegion::Ellipse(std::int64_t left, std::int64_t top, std::int64_t right,
                               std::int64_t bottom) {
    CImgRegion r = Rect(left, top, right, bottom);
    if (r.m_kind == Kind::kRect) r.m_kind = Kind::kEllipse;
    return r;
}

CImgRegion CImgRegion::Polygon(std::vector<Point> points) {
    CImgRegion r;
    if (points.size() < 3) return r;
    for (Point& p : points) {
        p.x = ClampCoord(p.x);
        p.y = ClampCoord(p.y);
    }
    r.m_left = r.m_right = points.front().x;
    r.m_top = r.m_bottom = points.front().y;
    for (const Point& p : points) {
        r.m_left = std::min(r.m_left, p.x);
        r.m_right = std::max(r.m_right, p.x);
        r.m_top = std::min(r.m_top, p.y);
        r.m_bottom = std::max(r.m_bottom, p.y);
    }
    if (r.m_left == r.m_right || r.m_top == r.m_bottom) return CImgRegion{};
    r.m_points = std::move(points);
    r.m_kind = Kind::kPolygon;
    return r;
}

bool CImgRegion::Contains(int x, int y) const {
    if (m_kind == Kind::kEmpty) return false;
    if (x < m_left || x >= m_right || y < m_top || y >= m_bottom) return false;
    // Doubled coordinates: the pixel's centre is (2x + 1, 2y + 1), and no corner of a shape can
    // lie on it, so no tie between edges and centres along a row or column arises.
    const std::int64_t px = 2 * std::int64_t{x} + 1;
    const std::int64_t py = 2 * std::int64_t{y} + 1;
    switch (m_kind) {
        case Kind::kRect:
            return true;
        case Kind::kEllipse: {
            const long double w = static_cast<long double>(m_right - m_left);
            const long double h = static_cast<long double>(m_bottom - m_top);
            const long double dx = static_cast<long double>(px - (m_left + m_right));
            const long double dy = static_cast<long double>(py - (m_top + m_bottom));
            return (dx * dx) / (w * w) + (dy * dy) / (h * h) <= 1.0L;
        }
        case Kind::kPolygon: {
            // The winding number of the polygon around the centre; not zero is inside.
            int winding = 0;
            const std::size_t n = m_points.size();
            for (std::size_t i = 0; i < n; ++i) {
                const Point& a = m_points[i];
                const Point& b = m_points[(i + 1) % n];
                const std::int64_t ax = 2 * a.x, ay = 2 * a.y, bx = 2 * b.x, by = 2 * b.y;
                const std::int64_t side = (bx - ax) * (py - ay) - (px - ax) * (by - ay);
                if (ay < py) {
                    if (by > py && side > 0) ++winding;
                } else if (by < py && side < 0) {
                    --winding;
                }
            }
            return winding != 0;
        }
        default:
            return false;
    }
}

CImgShapeText CImgShapeText::Parse(const std::string& text) {
    CImgShapeText out;
    std::size_t i = 0;
    while (i < text.size() && IsSpace(text[i])) ++i;
    const std::size_t wordStart = i;
    while (i < text.size() && !IsSpace(text[i])) ++i;
    out.word = text.substr(wordStart, i - wordStart);
    for (int k = 0; k < 4; ++k) {
        if (k > 0) {
            if (i >= text.size() || text[i] != ',') break;
            ++i;
        }
        if (!ReadNumber(text, &i, &out.numbers[k])) break;
    }
    return out;
}

CImgArea CImgArea::FromShape(const std::string& shape, std::string link, bool* isDefault) {
    const CImgShapeText parsed = CImgShapeText::Parse(shape);
    const std::string word = Upper(parsed.word);
    const std::int64_t a = parsed.numbers[0], b = parsed.numbers[1], c = parsed.numbers[2],
                       d = parsed.numbers[3];
    if (isDefault) *isDefault = word == "DEFAULT";
    CImgRegion region;
    if (word == "DEFAULT") {
        region = CImgRegion::Rect(0, 0, 8000, 8000);
    } else if (word == "CIRCLE") {
        region = CImgRegion::Ellipse(a - c, b - c, a + c, b + c);
    } else if (word == "POLYGON") {
        const std::vector<int> numbers = PolygonNumbers(shape);
        std::vector<CImgRegion::Point> points;
        for (std::size_t k = 0; k + 1 < numbers.size(); k += 2)
            points.push_back(CImgRegion::Point{numbers[k], numbers[k + 1]});
        region = CImgRegion::Polygon(std::move(points));
    } else {
        region = CImgRegion::Rect(a, b, a + c, b + d);
    }
    return CImgArea(std::move(region), std::move(link));
}
