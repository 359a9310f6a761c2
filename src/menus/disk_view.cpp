#include "menus/disk_view.h"

#include "menus/catalogue.h"
#include "menus/menu_file.h"
#include "platform/change_overlay.h"
#include "platform/drives.h"
#include "platform/text.h"
#include "state/records.h"

namespace
{

struct DiskView
{
    bool remembered = false;
    Text menuName;
    HostFileStamp menu;
    HostFileStamp store;
};

DiskView view;

HostFileStamp MenuStamp(const Text& name)
{
    return name.IsEmpty() ? HostFileStamp{} : StampOfDosFile(MenuFileName(name));
}

void TakeOwnChange()
{
    RememberDiskView(view.menuName);
}

} // namespace

void RememberDiskView(const Text& menuName)
{
    view.remembered = true;
    view.menuName = menuName;
    view.menu = MenuStamp(menuName);
    view.store = StampOfDosFile(Text(processStoreName));
    SetFileChangeHooks(DiskViewIsCurrent, TakeOwnChange);
}

bool DiskViewIsCurrent()
{
    if (!view.remembered)
        return true;
    return MenuStamp(view.menuName) == view.menu && StampOfDosFile(Text(processStoreName)) == view.store;
}

bool RefreshStaleMenu()
{
    if (DiskViewIsCurrent())
        return false;
    const Text name = CurrentMenuName();
    ScanMenuCatalogue();
    HighlightCatalogueName(name);
    LoadMenu(CurrentMenuName());
    return true;
}

void ForgetDiskView()
{
    view = DiskView{};
}
