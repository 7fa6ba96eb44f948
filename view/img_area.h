// The clickable areas of a figure's picture (the A tags with SHAPE inside a FIG) and the regions
// they cover. The regions follow the raster rule of the original platform: a pixel belongs to a
// shape when its centre lies inside, so a rectangle holds its left and top edge but not its right
// and bottom one, an ellipse of radius r covers 2r rows and columns, and a polygon is filled by
// the winding rule. Coordinates are those of the picture's layout element (its top-left corner
// is 0, 0).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/live_registry.h"

class CImgRegion {
public:
    enum class Kind { kEmpty, kRect, kEllipse, kPolygon };
    struct Point {
        std::int64_t x = 0;
        std::int64_t y = 0;
    };

    CImgRegion() = default;
    // The rectangle (left, top) to (right, bottom); corners given in any order.
    static CImgRegion Rect(std::int64_t left, std::int64_t top, std::int64_t right,
                           std::int64_t bottom);
    // The ellipse inscribed in that rectangle.
    static CImgRegion Ellipse(std::int64_t left, std::int64_t top, std::int64_t right,
                              std::int64_t bottom);
    // The polygon through the points, closed back to the first; fewer than three make no area.
    static CImgRegion Polygon(std::vector<Point> points);

    bool Contains(int x, int y) const;
    Kind GetKind() const { return m_kind; }
    const std::vector<Point>& Points() const { return m_points; }

private:
    Kind m_kind = Kind::kEmpty;
    // The bounding rectangle (left and top inside, right and bottom outside).
    std::int64_t m_left = 0;
    std::int64_t m_top = 0;
    std::int64_t m_right = 0;
    std::int64_t m_bottom = 0;
    std::vector<Point> m_points;
};

// How a SHAPE text reads: a word and up to four comma-separated numbers after it, the way the
// browser has always read it ("%s %d,%d,%d,%d": the word ends at white space, each number may be
// preceded by white space, a comma must follow a number directly). Missing numbers are 0. The
// word is kept whole, however long.
struct CImgShapeText {
    std::string word;
    int numbers[4] = {0, 0, 0, 0};
    static CImgShapeText Parse(const std::string& text);
};

// One area: its region and the URL it links to (resolved against the document).
class CImgArea : public platform::QorTagged {
public:
    CImgArea(CImgRegion region, std::string link)
        : m_region(std::move(region)), m_link(std::move(link)) {}

    // The area a SHAPE text describes. DEFAULT is the rectangle 0, 0 to 8000, 8000 (isDefault
    // set: it goes to the front of the list, to be tried last); RECT x, y, width, height; CIRCLE
    // centre and radius; POLYGON the x, y pairs after the first blank (an unpaired last number
    // is dropped); any other word is read as RECT.
    static CImgArea FromShape(const std::string& shape, std::string link, bool* isDefault);

    CImgRegion m_region;
    std::string m_link;
};
