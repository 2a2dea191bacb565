#include "layouts/pictures.h"

#include <QtGlobal>

// Q_INIT_RESOURCE declares the resources' initialiser in the namespace it
// is used in: outside any, where rcc defines it.
static void initLayouts()
{
    Q_INIT_RESOURCE(layouts);
}

void layouts::registerPictures()
{
    initLayouts();
}
