#pragma once
// How a colour is told to a screen reader: the name of the nearest of a few
// plain colours, then its exact #RRGGBB ("оранжевый, #FF8000").
#include <QString>

class QColor;

QString ColourWords(const QColor &colour);
