// Rectangles and points in document or device pixels, with the Windows convention that a
// rectangle holds its left and top edge but not its right and bottom edge.
#pragma once

struct QorPoint {
    int x = 0;
    int y = 0;
    bool operator==(const QorPoint&) const = default;
};

struct QorRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    bool operator==(const QorRect&) const = default;

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    // Empty as Windows counts it: no pixel inside.
    bool IsEmpty() const { return right <= left || bottom <= top; }
    bool Contains(QorPoint p) const {
        return p.x >= left && p.x < right && p.y >= top && p.y < bottom;
    }
    void Offset(int dx, int dy) {
        left += dx;
        right += dx;
        top += dy;
        bottom += dy;
    }
    // The common part; an empty rectangle (all zero) when there is none.
    QorRect Intersect(const QorRect& o) const {
        QorRect r{left > o.left ? left : o.left, top > o.top ? top : o.top,
                  right < o.right ? right : o.right, bottom < o.bottom ? bottom : o.bottom};
        if (r.IsEmpty()) return QorRect{};
        return r;
    }
};
