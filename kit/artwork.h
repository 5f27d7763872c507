#pragma once

#include <QIcon>
#include <QPixmap>
#include <QSize>

namespace lumora::kit::artwork {

// The pictures of the commands, drawn in code so they scale to any size.
enum class Picture { Add, List, Report, Definitions, Settings, About, Exit };

QPixmap picture(Picture which, int size);
QIcon icon(Picture which);

// The product logo: a banner with the product name, drawn at the given size.
QPixmap productLogo(QSize size);

}  // namespace lumora::kit::artwork
