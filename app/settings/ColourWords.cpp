#include "ColourWords.h"

#include <QColor>
#include <limits>

namespace {

struct Named {
    const char *name;
    int r, g, b;
};

const Named kNames[] = {
    {"чёрный", 0x00, 0x00, 0x00},         {"тёмно-серый", 0x40, 0x40, 0x40}, {"серый", 0x80, 0x80, 0x80},
    {"светло-серый", 0xC0, 0xC0, 0xC0},   {"белый", 0xFF, 0xFF, 0xFF},       {"красный", 0xFF, 0x00, 0x00},
    {"тёмно-красный", 0x80, 0x00, 0x00},  {"розовый", 0xFF, 0xC0, 0xCB},     {"оранжевый", 0xFF, 0x80, 0x00},
    {"коричневый", 0x80, 0x40, 0x00},     {"жёлтый", 0xFF, 0xFF, 0x00},      {"оливковый", 0x80, 0x80, 0x00},
    {"зелёный", 0x00, 0xFF, 0x00},        {"тёмно-зелёный", 0x00, 0x80, 0x00}, {"светло-зелёный", 0x80, 0xFF, 0x80},
    {"бирюзовый", 0x00, 0xFF, 0xFF},      {"сине-зелёный", 0x00, 0x80, 0x80}, {"голубой", 0x80, 0xC0, 0xFF},
    {"синий", 0x00, 0x00, 0xFF},          {"тёмно-синий", 0x00, 0x00, 0x80}, {"фиолетовый", 0x80, 0x00, 0x80},
    {"пурпурный", 0xFF, 0x00, 0xFF},
};

} // namespace

QString ColourWords(const QColor &colour)
{
    const QColor c = colour.toRgb();
    const Named *best = nullptr;
    long bestDistance = std::numeric_limits<long>::max();
    for (const Named &n : kNames) {
        // The eye tells green apart best and blue worst.
        const long dr = c.red() - n.r, dg = c.green() - n.g, db = c.blue() - n.b;
        const long d = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
        if (d < bestDistance)
            bestDistance = d, best = &n;
    }
    return QString::fromUtf8(best->name) + QStringLiteral(", ") + c.name(QColor::HexRgb).toUpper();
}
