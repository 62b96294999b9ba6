// Trennic's self-registration: the three classes under their identifiers, the versioned ones
// ("Trennic.FileInfo.1") beside the version-independent ones that carry the class identifiers.
#include "install/packagecheck/trennic.h"
#include "platform/com/classregistry.h"

PELMORA_REGISTER_SERVER(reg)
{
    using namespace trennic;
    const auto fileInfo = [] { return std::make_shared<FileInfo>(); };
    const auto moduleInfo = [] { return std::make_shared<ModuleInfo>(); };
    const auto packageInfo = [] { return std::make_shared<PackageInfo>(); };
    reg.registerClass(QStringLiteral("Trennic.FileInfo"), kFileInfoClsid, fileInfo);
    reg.registerClass(QStringLiteral("Trennic.FileInfo.1"), QString(), fileInfo);
    reg.registerClass(QStringLiteral("Trennic.ModuleInfo"), kModuleInfoClsid, moduleInfo);
    reg.registerClass(QStringLiteral("Trennic.ModuleInfo.1"), QString(), moduleInfo);
    reg.registerClass(QStringLiteral("Trennic.PackageInfo"), kPackageInfoClsid, packageInfo);
    reg.registerClass(QStringLiteral("Trennic.PackageInfo.1"), QString(), packageInfo);
}
