/*
 * Splits BaseString by repeated searches from a moving start.
 */
#include "shared/BrkApart.h"

void TBrkApart::SetStringList(const core::StringList& list)
{
    if (&list != &m_stringList)
        m_stringList = list;
}

void TBrkApart::BreakApart()
{
    m_stringList.clear();
    std::string::size_type start = 0;
    for (;;) {
        // An empty separator would match at every start without moving it on, so the loop would
        // never end.
        const auto found = BreakString.empty() ? std::string::npos : BaseString.find(BreakString, start);
        const auto end = found == std::string::npos ? BaseString.size() : found;
        if (end > start || AllowEmptyString)
            m_stringList.push_back(BaseString.substr(start, end - start));
        if (found == std::string::npos)
            break;
        start = found + BreakString.size();
    }
}
