// TravinDB: the database tester (see frmTravinDB.h).
#include "tools/dbtest/frmTravinDB.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    travindb::frmTravinDB window;
    window.show();
    return app.exec();
}
