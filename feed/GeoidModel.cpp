#include "feed/GeoidModel.h"

#include <proj.h>

#include <cmath>
#include <numbers>

GeoidModel::GeoidModel(const QByteArray &grid)
{
    m_context = proj_context_create();
    if (!m_context)
        return;
    // A missing grid is told through isAvailable(), not on standard error; and never
    // fetched from the network behind the user's back.
    proj_log_level(m_context, PJ_LOG_NONE);
    proj_context_set_enable_network(m_context, 0);
    // Forward, the shift adds the grid's value to the height: from height 0 on the
    // ellipsoid it gives the geoid's height above it.
    const QByteArray definition = "+proj=vgridshift +grids=" + grid + " +multiplier=1";
    m_shift = proj_create(m_context, definition.constData());
}

GeoidModel::~GeoidModel()
{
    if (m_shift)
        proj_destroy(m_shift);
    if (m_context)
        proj_context_destroy(m_context);
}

std::optional<double> GeoidModel::separation(double latitudeDegrees, double longitudeDegrees) const
{
    if (!m_shift || !std::isfinite(latitudeDegrees) || !std::isfinite(longitudeDegrees))
        return std::nullopt;
    constexpr double kRadiansPerDegree = std::numbers::pi / 180;
    const PJ_COORD from =
        proj_coord(longitudeDegrees * kRadiansPerDegree, latitudeDegrees * kRadiansPerDegree, 0, 0);
    proj_errno_reset(m_shift);
    const PJ_COORD to = proj_trans(m_shift, PJ_FWD, from);
    if (proj_errno(m_shift) != 0 || !std::isfinite(to.xyz.z) || to.xyz.z == HUGE_VAL)
        return std::nullopt;
    return to.xyz.z;
}
