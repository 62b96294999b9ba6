#pragma once
// What the two readers of older releases share: the target root and the client, the old
// database's connection (opened by Detect, closed when the reader goes), the item report, the
// source queries, the id maps and the hand-over of a copied super-user password.
#include "common/keyedcollection.h"
#include "interfaces/IFilter.h"
#include "platform/ado/ado.h"

#include <QString>
#include <cstdint>
#include <memory>

namespace PelmoraConvert {

// An id map of a reader: key (IdKey or a text) to the new id.
using IdMap = common::KeyedCollection<int32_t>;

class ReaderBase : public IFilter {
public:
    ReaderBase();
    // Drops the client, then closes the source connection (a failing close is ignored).
    ~ReaderBase() override;
    ReaderBase(const ReaderBase&) = delete;
    ReaderBase& operator=(const ReaderBase&) = delete;

    std::shared_ptr<PelmoraData::Root> Root() const override { return m_root; }
    void setRoot(std::shared_ptr<PelmoraData::Root> NewRoot) override { m_root = std::move(NewRoot); }
    IFilterEventsPtr Client() const override { return m_client; }
    void setClient(IFilterEventsPtr NewClient) override { m_client = std::move(NewClient); }
    void GetHollydays(QStringList& LostHollydays) override { (void)LostHollydays; }

protected:
    // Keeps and opens Source, reads the "Version" row by versionSql and answers whether its value
    // is exactly codeName; a Null value counts as that name. Never raises.
    bool DetectVersion(const std::shared_ptr<ado::Connection>& Source, const QString& versionSql,
                       const QString& codeName);
    // SQL text on the source connection: forward-only, or static (the rows kept, MoveFirst).
    ado::RecordsetPtr OpenSource(const QString& sql, bool keepRows = false) const;
    // Tells the client of a carried item; nothing without one.
    void ReportItem(int32_t ItemType, const QString& Text) const;
    // The target root; raises 91 when none was set.
    PelmoraData::Root& target() const;
    // The super-user password of the old database: a hash is kept, a clear text hashed, an empty
    // value sets nothing; a database that already has one keeps it.
    void CarryPassword(const com::Variant& Value) const;

    static bool isPasswordName(const QString& Name);
    // The map's value under key, or fallback when it has none.
    static int32_t MapOr(const IdMap& map, const QString& key, int32_t fallback);

    ado::ConnectionPtr m_source;
    std::shared_ptr<PelmoraData::Root> m_root;
    IFilterEventsPtr m_client;
};

} // namespace PelmoraConvert
