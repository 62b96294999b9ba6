/*
 * Loadable module that registers one class through the exported entry point, for testing creation
 * by module name.
 */
#include "platform/com/classregistry.h"

namespace {
class Thing : public com::Object {
public:
    virtual int answer() const { return 42; }
};
} // namespace

PELMORA_REGISTER_SERVER(reg)
{
    reg.registerClass(QStringLiteral("ComTestModule.Thing"), QStringLiteral("{6B1E0001-0000-0000-0000-000000000001}"),
                      [] { return std::make_shared<Thing>(); });
}
