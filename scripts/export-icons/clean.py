#!/usr/bin/env python3
"""Tidies QSvgGenerator's output: clean-svg.py IN-DIR OUT-DIR.

The generator wraps every painter state in a group full of font and identity-transform
attributes, repeats gradients, and writes closed figures as open ones. This keeps the drawing
as it is and writes each shape with only the paint attributes that matter to it:

- a state's opacity becomes the fill and stroke opacity of its shapes (how QPainter applies it);
- a subpath that ends on its starting point is closed with Z;
- a rotation matrix is written as translate() rotate(), which QtSvg rebuilds exactly as QPainter did;
- identical gradients are merged, unused ones dropped, and shapes sharing one style are grouped.
"""

import math
import re
import sys
import xml.etree.ElementTree as ET
from pathlib import Path

SVG = "{http://www.w3.org/2000/svg}"

# Qt's default pen and brush, which the generator's outermost group spells out.
QT_DEFAULTS = {
    "fill": "none",
    "stroke": "black",
    "stroke-width": "1",
    "fill-rule": "evenodd",
    "stroke-linecap": "square",
    "stroke-linejoin": "bevel",
}
# SVG's initial values: an attribute equal to one of these is left out.
SVG_DEFAULTS = {
    "fill": "#000000",
    "fill-opacity": "1",
    "fill-rule": "nonzero",
    "stroke": "none",
    "stroke-opacity": "1",
    "stroke-width": "1",
    "stroke-linecap": "butt",
    "stroke-linejoin": "miter",
    "stroke-miterlimit": "4",
}
PAINT = ["fill", "fill-opacity", "fill-rule", "stroke", "stroke-opacity", "stroke-width",
         "stroke-linecap", "stroke-linejoin", "stroke-miterlimit", "transform"]


def number(value):
    text = f"{value:.6g}"
    return "0" if text == "-0" else text


def parse_path(d):
    return [(m.group(1), [float(n) for n in re.findall(r"-?[\d.]+(?:e-?\d+)?", m.group(2))])
            for m in re.finditer(r"([MLCZmlcz])([^MLCZmlcz]*)", d)]


def format_path(commands):
    parts = []
    for op, args in commands:
        pairs = [f"{number(args[i])},{number(args[i + 1])}" for i in range(0, len(args), 2)]
        parts.append(op + " ".join(pairs))
    return " ".join(parts)


def close_subpaths(d):
    """Replaces a final line back to a subpath's start by Z."""
    commands = parse_path(d)
    out = []
    start = None
    for i, (op, args) in enumerate(commands):
        if op == "M":
            start = (args[0], args[1])
        ends_subpath = i + 1 == len(commands) or commands[i + 1][0] == "M"
        if op == "L" and ends_subpath and len(args) == 2 and start is not None and \
                (args[0], args[1]) == start and len(out) > 1:
            out.append(("Z", []))
        else:
            out.append((op, args))
    return out


def transform(value):
    m = re.fullmatch(r"matrix\(([^)]*)\)", value or "")
    if not m:
        return value
    a, b, c, d, e, f = (float(v) for v in m.group(1).split(","))
    if (a, b, c, d, e, f) == (1, 0, 0, 1, 0, 0):
        return None
    if (a, b, c, d) == (1, 0, 0, 1):
        return f"translate({number(e)},{number(f)})"
    angle = math.degrees(math.atan2(b, a))
    if abs(a * a + b * b - 1) < 1e-5 and abs(a - d) < 1e-6 and abs(b + c) < 1e-6 and \
            abs(angle - round(angle)) < 1e-3:
        rotation = f"rotate({round(angle)})"
        return rotation if (e, f) == (0, 0) else f"translate({number(e)},{number(f)}) {rotation}"
    return value


def minimal(style, tag, path_commands):
    """The paint attributes that make a difference to this shape."""
    out = dict(style)
    filled = out.get("fill", "none") != "none"
    stroked = out.get("stroke", "none") != "none"
    opacity = float(out.pop("opacity", "1"))
    if filled:
        out["fill-opacity"] = number(float(out.get("fill-opacity", "1")) * opacity)
    else:
        out.pop("fill-opacity", None)
        out.pop("fill-rule", None)
    if stroked:
        out["stroke-opacity"] = number(float(out.get("stroke-opacity", "1")) * opacity)
    else:
        for key in ("stroke-opacity", "stroke-width", "stroke-linecap", "stroke-linejoin",
                    "stroke-miterlimit"):
            out.pop(key, None)
    open_figure = tag in ("line", "polyline") or (
        tag == "path" and any(op != "Z" and (i + 1 == len(path_commands) or path_commands[i + 1][0] == "M")
                              for i, (op, _) in enumerate(path_commands)))
    if not open_figure:
        out.pop("stroke-linecap", None)
    if tag in ("circle", "ellipse", "line"):
        out.pop("stroke-linejoin", None)
    if tag != "path":
        out.pop("fill-rule", None)  # a rectangle, circle or line never crosses itself
    if out.get("stroke-linejoin", "miter") != "miter":
        out.pop("stroke-miterlimit", None)
    if out.get("fill") == "black":
        out["fill"] = "#000000"
    out["transform"] = transform(out.get("transform"))
    return {k: out[k] for k in PAINT if out.get(k) is not None and SVG_DEFAULTS.get(k) != out[k]}


def shape(element):
    """(tag, geometry attributes, path commands) of a drawn element."""
    tag = element.tag.replace(SVG, "")
    attrs = {k: v for k, v in element.attrib.items() if k not in PAINT and k not in ("vector-effect",)}
    commands = []
    if tag == "path":
        commands = close_subpaths(attrs["d"])
        attrs["d"] = format_path(commands)
    elif tag == "polyline":
        points = [float(v) for v in re.findall(r"-?[\d.]+(?:e-?\d+)?", attrs["points"])]
        if len(points) == 4:
            return "line", dict(zip(("x1", "y1", "x2", "y2"), map(number, points))), []
    return tag, attrs, commands


def gradient_key(element):
    attrs = {k: v for k, v in element.attrib.items() if k != "id"}
    stops = [tuple(sorted(s.attrib.items())) for s in element]
    return element.tag, tuple(sorted(attrs.items())), tuple(stops)


def write_gradient(element, new_id, lines):
    tag = element.tag.replace(SVG, "")
    attrs = {k: v for k, v in element.attrib.items() if k != "id"}
    if tag == "radialGradient" and attrs.get("fx") == attrs.get("cx") and attrs.get("fy") == attrs.get("cy"):
        attrs.pop("fx", None)
        attrs.pop("fy", None)
    order = ["gradientUnits", "x1", "y1", "x2", "y2", "cx", "cy", "r", "fx", "fy"]
    text = " ".join(f'{k}="{attrs[k]}"' for k in order if k in attrs)
    lines.append(f'    <{tag} id="{new_id}" {text}>')
    for stop in element:
        stop_attrs = f'offset="{stop.get("offset")}" stop-color="{stop.get("stop-color")}"'
        if stop.get("stop-opacity", "1") != "1":
            stop_attrs += f' stop-opacity="{stop.get("stop-opacity")}"'
        lines.append(f"      <stop {stop_attrs}/>")
    lines.append(f"    </{tag}>")


def attributes(attrs):
    return " ".join(f'{k}="{v}"' for k, v in attrs.items())


def clean(source):
    root = ET.parse(source).getroot()
    view_box = root.get("viewBox")
    _, _, width, height = view_box.split()

    gradients = {}
    for element in root.iter():
        if element.tag in (SVG + "linearGradient", SVG + "radialGradient"):
            gradients[element.get("id")] = element

    # Every drawn element with the paint state it inherits.
    drawn = []

    def walk(element, style):
        for child in element:
            tag = child.tag.replace(SVG, "")
            if tag in ("title", "desc", "defs"):
                continue
            own = {k: v for k, v in child.attrib.items() if k in PAINT or k == "opacity"}
            merged = {**style, **own}
            if "opacity" in own and "opacity" in style:
                merged["opacity"] = number(float(style["opacity"]) * float(own["opacity"]))
            if tag == "g":
                walk(child, merged)
            else:
                drawn.append((child, merged))

    walk(root, dict(QT_DEFAULTS))

    # Merge identical gradients and number the ones in use in order of first use.
    canonical = {}
    by_key = {}
    for gid, element in gradients.items():
        canonical[gid] = by_key.setdefault(gradient_key(element), gid)
    used = []
    shapes = []
    for element, style in drawn:
        tag, geometry, commands = shape(element)
        paint = minimal(style, tag, commands)
        for key in ("fill", "stroke"):
            m = re.fullmatch(r"url\(#(\w+)\)", paint.get(key, ""))
            if m:
                gid = canonical[m.group(1)]
                if gid not in used:
                    used.append(gid)
                paint[key] = f"url(#gradient{used.index(gid) + 1})"
        shapes.append((tag, geometry, paint))

    lines = ['<?xml version="1.0" encoding="UTF-8"?>',
             f'<svg xmlns="http://www.w3.org/2000/svg" version="1.2" baseProfile="tiny" '
             f'width="{width}" height="{height}" viewBox="{view_box}">']
    if used:
        lines.append("  <defs>")
        for number_, gid in enumerate(used, 1):
            write_gradient(gradients[gid], f"gradient{number_}", lines)
        lines.append("  </defs>")
    i = 0
    while i < len(shapes):
        j = i
        while j + 1 < len(shapes) and shapes[j + 1][2] == shapes[i][2]:
            j += 1
        if j > i:
            lines.append(f"  <g {attributes(shapes[i][2])}>")
            for tag, geometry, _ in shapes[i:j + 1]:
                lines.append(f"    <{tag} {attributes(geometry)}/>")
            lines.append("  </g>")
        else:
            tag, geometry, paint = shapes[i]
            lines.append(f"  <{tag} {attributes({**geometry, **paint})}/>")
        i = j + 1
    lines.append("</svg>")
    return "\n".join(lines) + "\n"


def main():
    source, target = Path(sys.argv[1]), Path(sys.argv[2])
    target.mkdir(parents=True, exist_ok=True)
    for svg in sorted(source.glob("*.svg")):
        (target / svg.name).write_text(clean(svg))


if __name__ == "__main__":
    main()
