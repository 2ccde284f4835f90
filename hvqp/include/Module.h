// Module: the base of every test module. A module owns one list of leaves per
// kind it fills (one TestCase per table row) and the name and description the
// menu shows for that list; TestFrame turns the lists into menu nodes.
//
// A concrete module: a static GetInstance() making the one instance, and a
// constructor that calls SetTexts(kind, ...), sets m_ModuleId and calls
// FillList(kind, table, rows).
#pragma once

#include <cstddef>

#include "Case.h"
#include "HvqpTypes.h"

class Module {
public:
    enum { LIST_SIZE = 256 };  // read up to the first null: at most 255 leaves

    Module();
    virtual ~Module();  // releases the leaves FillList made

    // Registers this module with the console's frame (0 when not registered).
    int DoInit();

    Case* GetHRXHALDriverTestList(unsigned long i) { return Entry(EN_HVQP_LIST_HAL_DRIVER, i); }
    Case* GetHRXMediaPlayTestList(unsigned long i) { return Entry(EN_HVQP_LIST_MEDIA_PLAY, i); }
    Case* GetHRXSystemDriverTestList(unsigned long i) { return Entry(EN_HVQP_LIST_SYSTEM_DRIVER, i); }
    Case* GetHRXVideoTestList(unsigned long i) { return Entry(EN_HVQP_LIST_VIDEO, i); }
    Case* GetUnitTestList(unsigned long i) { return Entry(EN_HVQP_LIST_UNIT_TEST, i); }
    Case* GetCrossModuleTestList_Playback(unsigned long i) { return Entry(EN_HVQP_LIST_CM_PLAYBACK, i); }
    Case* GetCrossModuleTestList_AutoTest(unsigned long i) { return Entry(EN_HVQP_LIST_CM_AUTOTEST, i); }
    Case* GetZlinkModuleTestList(unsigned long i) { return Entry(EN_HVQP_LIST_ZLINK, i); }

    const char* getModuleHALDriverName() { return m_Name[TEXT_HAL_DRIVER]; }
    const char* getModuleHALDriverDesc() { return m_Desc[TEXT_HAL_DRIVER]; }
    const char* getModuleMediaPlayName() { return m_Name[TEXT_MEDIA_PLAY]; }
    const char* getModuleMediaPlayDesc() { return m_Desc[TEXT_MEDIA_PLAY]; }
    const char* getModuleSystemDriverName() { return m_Name[TEXT_SYSTEM_DRIVER]; }
    const char* getModuleSystemDriverDesc() { return m_Desc[TEXT_SYSTEM_DRIVER]; }
    const char* getModuleVideoName() { return m_Name[TEXT_VIDEO]; }
    const char* getModuleVideoDesc() { return m_Desc[TEXT_VIDEO]; }
    const char* getModuleUnitTestName() { return m_Name[TEXT_UNIT_AND_CM]; }
    const char* getModuleUnitTestDesc() { return m_Desc[TEXT_UNIT_AND_CM]; }
    const char* getModuleCrossModuleTestName() { return m_Name[TEXT_UNIT_AND_CM]; }
    const char* getModuleCrossModuleTestDesc() { return m_Desc[TEXT_UNIT_AND_CM]; }
    const char* getModuleZlinkTestName() { return m_Name[TEXT_ZLINK]; }
    const char* getModuleZlinkTestDesc() { return m_Desc[TEXT_ZLINK]; }

    // Entry i of the list of a kind; null past the end.
    Case* Entry(EN_HVQP_LIST_KIND kind, unsigned long i);
    // The menu texts of a kind (the unit-test and both cross-module kinds share one pair).
    const char* KindName(EN_HVQP_LIST_KIND kind) { return m_Name[TextOf(kind)]; }
    const char* KindDesc(EN_HVQP_LIST_KIND kind) { return m_Desc[TextOf(kind)]; }
    int GetModuleId() const { return m_ModuleId; }

protected:
    // Sets the texts of a kind; not copied (string literals).
    void SetTexts(EN_HVQP_LIST_KIND kind, const char* name, const char* desc);
    // Appends one new TestCase per row to the list of a kind, in table order
    // (at most 255 in all; further rows are dropped).
    void FillList(EN_HVQP_LIST_KIND kind, ST_THAL_TEST_CASE_T* rows, size_t count);

    enum { TEXT_HAL_DRIVER, TEXT_MEDIA_PLAY, TEXT_SYSTEM_DRIVER, TEXT_VIDEO,
           TEXT_UNIT_AND_CM, TEXT_ZLINK, TEXT_PAIRS };
    static int TextOf(EN_HVQP_LIST_KIND kind);

    Case* m_List[EN_HVQP_LIST_KINDS][LIST_SIZE];
    const char* m_Name[TEXT_PAIRS];
    const char* m_Desc[TEXT_PAIRS];
    int m_ModuleId;
};
