#pragma once
// Small enumerations the shared models and screens exchange. The text form
// of a member is the enumeration's name, a point and the member's name
// ("KORVROOMTYPE.public"); members named after C++ keywords carry a
// trailing underscore in code only.
#include <QString>

// Kind of chat list: the group's shared rooms (room type "1"), personal rooms
// (room type "2"), both, or unknown.
enum class KORVROOMTYPE { public_, personal, roomAll, undefined };

// Orderings of a member list (see member_sort.h).
enum class UserSortType {
    group,              // group code as text, then user code as a number
    defaultType,        // school order
    name,               // user name
    grade,              // grade as a number
    classroom,          // class as a number
    number,             // student number as a number
    students,           // students only: name, grade, class, number
    teachersByName,     // teachers only: name, department, duty, subject
    teachersBySubject,  // teachers only: subject, name, department, duty
};

enum class TabKind { public_, personal, announce, productionBoard, schoolLife, shopping };
enum class CustomRendererType { none, tinyRoom, dropdownCell };
enum class ColumnInputType { text, select };
enum class ColumnTextAlign { left, center, right };
enum class RoomRegistrationType { createNew, addOrModify };
// excel gives a spreadsheet, every other member a PDF.
enum class DownloadType { excel, pdf };
enum class ScopeRule { own, group, global };

QString toString(KORVROOMTYPE v);
QString toString(UserSortType v);
QString toString(TabKind v);
QString toString(CustomRendererType v);
QString toString(ColumnInputType v);
QString toString(ColumnTextAlign v);
QString toString(RoomRegistrationType v);
QString toString(DownloadType v);
QString toString(ScopeRule v);
