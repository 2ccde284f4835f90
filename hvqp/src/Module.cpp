/*
 * Keeps a module's test entries in one null-terminated list per kind, with the texts that name
 * them. FillList makes the leaves, which the module owns and deletes; DoInit has the frame read
 * the lists at once, so they must be filled before it.
 */
#include "Module.h"

#include <cstring>

#include "TestCase.h"
#include "TestFrame.h"

Module::Module() : m_ModuleId(EN_HVQP_MODULE_NOT_SET) {
    memset(m_List, 0, sizeof m_List);
    for (int t = 0; t < TEXT_PAIRS; ++t) m_Name[t] = m_Desc[t] = nullptr;
}

Module::~Module() {
    for (auto& list : m_List) {
        for (Case*& c : list) {
            delete c;
            c = nullptr;
        }
    }
}

int Module::DoInit() {
    return TestFrame::GetInstance()->RegistTestModule(this, EN_HVQP_MODULE(m_ModuleId));
}

Case* Module::Entry(EN_HVQP_LIST_KIND kind, unsigned long i) {
    if (kind < 0 || kind >= EN_HVQP_LIST_KINDS || i >= LIST_SIZE) return nullptr;
    return m_List[kind][i];
}

// Kinds without a case of their own share one text pair, so the last SetTexts among them wins.
int Module::TextOf(EN_HVQP_LIST_KIND kind) {
    switch (kind) {
    case EN_HVQP_LIST_HAL_DRIVER: return TEXT_HAL_DRIVER;
    case EN_HVQP_LIST_MEDIA_PLAY: return TEXT_MEDIA_PLAY;
    case EN_HVQP_LIST_SYSTEM_DRIVER: return TEXT_SYSTEM_DRIVER;
    case EN_HVQP_LIST_VIDEO: return TEXT_VIDEO;
    case EN_HVQP_LIST_ZLINK: return TEXT_ZLINK;
    default: return TEXT_UNIT_AND_CM;
    }
}

void Module::SetTexts(EN_HVQP_LIST_KIND kind, const char* name, const char* desc) {
    m_Name[TextOf(kind)] = name;
    m_Desc[TextOf(kind)] = desc;
}

// Appends after existing entries. The last slot stays null as the end mark, so rows that don't fit
// are dropped.
void Module::FillList(EN_HVQP_LIST_KIND kind, ST_THAL_TEST_CASE_T* rows, size_t count) {
    Case** list = m_List[kind];
    size_t at = 0;
    while (at < LIST_SIZE - 1 && list[at]) ++at;
    for (size_t r = 0; r < count && at < LIST_SIZE - 1; ++r) list[at++] = new TestCase(&rows[r]);
}
