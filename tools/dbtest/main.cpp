// TravinDB: the database tester (see frmTravinDB.h).
#include "forms/translations.h"
#include "tools/dbtest/frmTravinDB.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    forms::InstallToolkitTranslations();
    travindb::frmTravinDB window;
    window.show();
    return app.exec();
}
