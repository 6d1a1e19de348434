#pragma once

#include <QByteArray>

#include <optional>

struct PJconsts;
struct pj_ctx;

// The height of the EGM96 geoid above the WGS 84 ellipsoid, read from PROJ's grid
// "egm96_15.gtx" (Debian's proj-data). Without the grid every separation is unknown.
class GeoidModel
{
public:
    static constexpr const char *kGrid = "egm96_15.gtx";

    // `grid` is a file name PROJ looks up in its data folders, or a path.
    explicit GeoidModel(const QByteArray &grid = kGrid);
    ~GeoidModel();
    GeoidModel(const GeoidModel &) = delete;
    GeoidModel &operator=(const GeoidModel &) = delete;

    // Whether the grid was found.
    bool isAvailable() const { return m_shift != nullptr; }
    // Metres, positive where the geoid lies above the ellipsoid; nothing without the grid.
    std::optional<double> separation(double latitudeDegrees, double longitudeDegrees) const;

private:
    pj_ctx *m_context = nullptr;
    PJconsts *m_shift = nullptr;
};
