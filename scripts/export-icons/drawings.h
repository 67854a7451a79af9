#pragma once

#include <QPainter>
#include <QString>

#include <functional>
#include <vector>

struct Picture {
    QString name; // the SVG's file name without ".svg"
    int size;     // device-independent pixels, square
    std::function<void(QPainter&)> draw;    // today's drawing
    std::function<void(QPainter&)> svgDraw = {}; // the same look in what SVG can hold, when it differs
};

const std::vector<Picture>& pictures();
