/*
 * Draws the interface pictures procedurally and returns each as TGA bytes: one map per track,
 * traced from its course, and one picture per race ending. Every picture is painted on a
 * PictureCanvas in painter's order. A background comes first, then shapes, then the caption band
 * last, so each later fill covers what lies under it. Shapes are point tests (circle, ellipse,
 * capsule, polygon) turned into coverage by inside() and filled over a bounding box that limits
 * where they are sampled. Picture x runs from -aspect to aspect and y from -1 at the top to 1 at
 * the bottom; build_interface_pictures writes every result under interface/textures.
 */
#include "tools/mkdata/interfacepictures.h"

#include "tools/mkdata/picturecanvas.h"
#include "tools/mkdata/sampledata.h"
#include "tools/mkdata/trackplan.h"
#include "vexlor/vector.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using vlx::pi;
// Half the picture's width in picture units; the height always spans -1 to 1.
constexpr float aspect = PictureCanvas::aspect;
// Texels along each edge; texel_at uses it for rows and columns alike.
constexpr int side = PictureCanvas::side;

const Colour black{0.0f, 0.0f, 0.0f};
const Colour white{1.0f, 1.0f, 1.0f};

// The caption band along the bottom and its text.
constexpr float band_top = 0.64f;
// The caption band starts at y 0.64 and runs to the bottom edge at 1, so this baseline sits near
// its foot.
constexpr float caption_baseline = 0.90f;
constexpr float picture_caption_height = 0.18f;
// The full width 2 * aspect less 0.08 on each side.
constexpr float caption_width = 2.0f * aspect - 0.16f;

// Turns a shape test into all-or-nothing coverage, so fills built on it have hard edges.
float inside(bool b)
{
    return b ? 1.0f : 0.0f;
}

bool in_circle(float x, float y, float cx, float cy, float r)
{
    // Compares squared distances, so no square root is taken; a point on the circle counts as
    // inside.
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
}

bool in_ellipse(float x, float y, float cx, float cy, float rx, float ry)
{
    // Scaling each axis by its radius turns the ellipse into a unit circle.
    const float dx = (x - cx) / rx, dy = (y - cy) / ry;
    return dx * dx + dy * dy <= 1.0f;
}

bool in_rect(float x, float y, float x0, float y0, float x1, float y1)
{
    return x >= x0 && x <= x1 && y >= y0 && y <= y1;
}

// Within r of the segment a-b.
bool in_capsule(float x, float y, PicturePoint a, PicturePoint b, float r)
{
    const float dx = b.x - a.x, dy = b.y - a.y;
    // t is the projection of the point onto the segment, clamped to 0..1 so the nearest point
    // stays on the segment and both ends come out round.
    const float t = std::clamp(((x - a.x) * dx + (y - a.y) * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
    return in_circle(x, y, a.x + t * dx, a.y + t * dy, r);
}

// Even-odd rule over a closed polygon.
bool in_polygon(float x, float y, const std::vector<PicturePoint>& corners)
{
    bool in = false;
    // j trails i and starts at the last corner, so the closing edge from last to first is tested
    // too. An empty list runs no steps and counts as outside.
    for (std::size_t i = 0, j = corners.size() - 1; i < corners.size(); j = i++) {
        const PicturePoint& a = corners[i];
        const PicturePoint& b = corners[j];
        // The half-open test counts an edge only when it straddles the horizontal through y, so a
        // shared vertex is not counted twice; it also keeps b.y - a.y from being zero in the
        // division.
        if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x)
            in = !in;
    }
    return in;
}

// A star of n points round (cx, cy), its points at radius outer (scaled per
// point by wobble when given), its notches at inner; the first point up.
std::vector<PicturePoint> star(float cx, float cy, int n, float outer, float inner, float wobble = 0.0f)
{
    std::vector<PicturePoint> corners;
    for (int k = 0; k < 2 * n; ++k) {
        // Corners are pi / n apart starting at -pi/2, which is straight up because y grows
        // downward; with n 5 there are 10 corners 36 degrees apart.
        const float angle = -pi / 2.0f + pi * float(k) / float(n);
        float r = k % 2 == 0 ? outer : inner;
        // The wobble factor depends only on k, so the same call always gives the same ragged
        // shape; a wobble of 0 leaves the radii as given.
        r *= 1.0f + wobble * std::sin(float(k) * 2.3f + 0.7f);
        corners.push_back({cx + r * std::cos(angle), cy + r * std::sin(angle)});
    }
    return corners;
}

PictureBox box_of(const std::vector<PicturePoint>& corners, float margin = 0.02f)
{
    // Starts inverted so the first point sets every edge; an empty list gives an inverted box.
    PictureBox box{1e9f, 1e9f, -1e9f, -1e9f};
    for (const PicturePoint& p : corners)
        box = {std::min(box.x0, p.x), std::min(box.y0, p.y), std::max(box.x1, p.x), std::max(box.y1, p.y)};
    return {box.x0 - margin, box.y0 - margin, box.x1 + margin, box.y1 + margin};
}

PictureBox around(float cx, float cy, float r)
{
    return {cx - r, cy - r, cx + r, cy + r};
}

// A vertical gradient over the whole picture.
void sky(PictureCanvas& canvas, const Colour& top, const Colour& bottom)
{
    // Maps y from -1..1 to a blend of 0..1, so top is the colour at the top edge.
    canvas.fill_all([&](float, float y) { return mix(top, bottom, (y + 1.0f) * 0.5f); });
}

// Rays round (cx, cy) in two tones, and a glow at their centre.
void sunburst(PictureCanvas& canvas, float cx, float cy, const Colour& dark, const Colour& light, const Colour& glow)
{
    canvas.fill_all([&](float x, float y) {
        const float angle = std::atan2(y - cy, x - cx);
        // Splits the full turn into 24 sectors of 15 degrees and lights every even one.
        const bool ray = int(std::floor((angle + pi) / (2.0f * pi) * 24.0f)) % 2 == 0;
        const float r = std::hypot(x - cx, y - cy);
        // The glow fades to nothing at r 0.9 and is at most a 60% blend. Darkening grows with r
        // and stops at 0.6 from r 1.32 outward.
        return mix(mix(ray ? light : dark, glow, std::clamp(1.0f - r / 0.9f, 0.0f, 1.0f) * 0.6f), black,
                   std::clamp(r / 2.2f, 0.0f, 0.6f));
    });
}

// Darker towards the corners.
void vignette(PictureCanvas& canvas)
{
    // x is divided by aspect so the falloff is round rather than stretched. Nothing is shaded
    // within 0.75; a corner at (aspect, 1) gives hypot 1.41, capped at 0.45.
    canvas.shade([](float x, float y) { return std::clamp(std::hypot(x / aspect, y) - 0.75f, 0.0f, 0.45f); }, black);
}

// Text with a dark rim.
void outlined_text(PictureCanvas& canvas, const PictureCanvas::Mask& text, const Colour& colour)
{
    // The rim goes down before the text so the text covers its middle and only a dark edge shows.
    const PictureCanvas::Mask rim = PictureCanvas::grown(text);
    canvas.fill(rim, scaled(colour, 0.15f), 1, 1);
    canvas.fill(rim, scaled(colour, 0.15f));
    canvas.fill(text, colour);
}

// The word along the bottom, on a dark band.
void caption(PictureCanvas& canvas, const std::string& text, const Colour& colour)
{
    // Darkens the band to 55% black. The box reaches 0.01 above band_top so the texels on its edge
    // are sampled.
    canvas.fill([](float, float y) { return y >= band_top ? 0.55f : 0.0f; }, black,
                {-aspect, band_top - 0.01f, aspect, 1.0f});
    canvas.fill([](float, float y) { return inside(y >= band_top && y < band_top + 0.012f); }, scaled(colour, 0.8f),
                {-aspect, band_top - 0.01f, aspect, band_top + 0.02f});
    outlined_text(canvas, text_mask(text, 0.0f, caption_baseline, picture_caption_height, caption_width), colour);
}

// ---- track pictures ----------------------------------------------------

// The texel whose centre is the picture point (x, y).
std::size_t texel_at(float x, float y)
{
    // Maps x from -aspect..aspect to columns 0..side and y to rows; with x 0, column is side / 2.
    // The clamps keep the edges x = aspect and y = 1 in the last texel.
    const int column = std::clamp(int((x + aspect) / (2.0f * aspect) * float(side)), 0, side - 1);
    const int row = std::clamp(int((y + 1.0f) * 0.5f * float(side)), 0, side - 1);
    return std::size_t(row) * std::size_t(side) + std::size_t(column);
}

// Returns a copy with each coverage value scaled, so a mask can be laid down at partial strength.
PictureCanvas::Mask times(const PictureCanvas::Mask& mask, float factor)
{
    PictureCanvas::Mask out(mask);
    for (float& v : out)
        v *= factor;
    return out;
}

// A map: the fog colour darkened, a faint grid, darker corners.
void map_ground(PictureCanvas& canvas, const Colour& fog)
{
    sky(canvas, scaled(fog, 0.38f), scaled(fog, 0.16f));
    // Lines a texel wide, each texel covered by the share of it they cross.
    const float step = 0.25f, texel = 2.0f / float(side);
    canvas.shade(
        [&](float x, float y) {
            // The distance in x is divided by aspect so both axes are measured against the same
            // texel size.
            const float gx = std::fabs(x - step * std::round(x / step)) / aspect;
            const float gy = std::fabs(y - step * std::round(y / step));
            // Full on a grid line, falling to nothing one texel away, at 35% strength at most.
            return std::clamp(1.0f - std::min(gx, gy) / texel, 0.0f, 1.0f) * 0.35f;
        },
        mix(fog, white, 0.3f));
    vignette(canvas);
}

std::string track_picture(int index)
{
    // The fog colour of the track's row tints every part of its map.
    const TrackPlan plan(index);
    const TrackCourse& course = plan.course;
    const float segments = float(course.segments());
    const Colour fog = colour_of(plan.row.fog_rgb);

    // The course from above: x to the right, z down the picture, fitted
    // above the caption band, its heights 0 (lowest) to 1 (highest).
    constexpr int samples = 720;
    std::vector<vlx::Vector3> world;
    for (int i = 0; i < samples; ++i)
        world.push_back(course.position(segments * float(i) / float(samples)));
    // The bounding box of the course in x and z, and its height range in y.
    float x0 = 1e30f, x1 = -1e30f, z0 = 1e30f, z1 = -1e30f, y0 = 1e30f, y1 = -1e30f;
    for (const vlx::Vector3& p : world) {
        x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
        z0 = std::min(z0, p.z), z1 = std::max(z1, p.z);
        y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    }
    // The space above the caption band, with 0.14 left clear above the band.
    const PictureBox room{-1.12f, -0.84f, 1.12f, band_top - 0.14f};
    // One scale for both axes keeps the course's proportions; the tighter axis decides. A course
    // 100 wide and 50 deep gives min(2.24/100, 1.34/50) = 0.0224.
    const float scale = std::min((room.x1 - room.x0) / (x1 - x0), (room.y1 - room.y0) / (z1 - z0));
    const float mid_x = 0.5f * (room.x0 + room.x1), mid_y = 0.5f * (room.y0 + room.y1);
    const auto to_picture = [&](const vlx::Vector3& p) {
        // Centres the course's bounding box on the middle of room.
        return PicturePoint{mid_x + (p.x - 0.5f * (x0 + x1)) * scale, mid_y + (p.z - 0.5f * (z0 + z1)) * scale};
    };
    std::vector<PicturePoint> line;
    std::vector<float> heights;
    for (const vlx::Vector3& p : world) {
        line.push_back(to_picture(p));
        // Heights run 0..1 from lowest to highest; a flat course gets 0.6 everywhere.
        heights.push_back(y1 > y0 ? (p.y - y0) / (y1 - y0) : 0.6f);
    }
    // The direction of travel at u, in the picture.
    const auto heading = [&](float u) {
        // Approximates the heading by the chord to 0.05 further along, scaled to unit length.
        const PicturePoint a = to_picture(course.position(u)), b = to_picture(course.position(u + 0.05f));
        const float length = std::hypot(b.x - a.x, b.y - a.y);
        return PicturePoint{(b.x - a.x) / length, (b.y - a.y) / length};
    };

    PictureCanvas canvas;
    map_ground(canvas, fog);

    // The widest stroke is laid down first: as a half-strength shadow with the extra arguments 3,
    // 4, then as a dark border that the road leaves showing.
    const StrokeMask shadow = stroke(line, heights, true, 0.062f);
    canvas.fill(times(shadow.coverage, 0.5f), black, 3, 4);
    canvas.fill(shadow.coverage, scaled(fog, 0.12f));
    const StrokeMask road = stroke(line, heights, true, 0.043f);
    const Colour low = mix(scaled(fog, 0.6f), white, 0.15f), high = mix(fog, white, 0.7f);
    // Each road texel is coloured by the normalised height that the stroke stores for that texel,
    // low parts darker.
    canvas.fill(road.coverage, [&](float x, float y) { return mix(low, high, road.value[texel_at(x, y)]); });
    const StrokeMask centre_line = stroke(line, heights, true, 0.006f);
    // A thin, faint line down the middle of the road.
    canvas.fill(times(centre_line.coverage, 0.5f), scaled(fog, 0.25f));

    // The checkpoints: yellow studs on the course.
    for (float u : plan.checkpoints) {
        const PicturePoint p = to_picture(course.position(u));
        // A dark disc of radius 0.040 under a yellow one of 0.028 leaves a 0.012 rim.
        canvas.fill([&](float x, float y) { return inside(in_circle(x, y, p.x, p.y, 0.040f)); }, scaled(fog, 0.1f),
                    around(p.x, p.y, 0.05f));
        canvas.fill([&](float x, float y) { return inside(in_circle(x, y, p.x, p.y, 0.028f)); },
                    Colour{1.0f, 0.82f, 0.2f}, around(p.x, p.y, 0.05f));
    }

    // The start line across the course, chequered, and an arrow just past
    // it pointing the way the race goes.
    const PicturePoint start = to_picture(course.position(0.0f));
    const PicturePoint along = heading(0.0f);
    // along turned a quarter turn, so it points across the course.
    const PicturePoint across{-along.y, along.x};
    // Gives a point's coordinates along (a) and across (c) the course, measured from origin.
    const auto local = [&](float x, float y, PicturePoint origin, float& a, float& c) {
        a = (x - origin.x) * along.x + (y - origin.y) * along.y;
        c = (x - origin.x) * across.x + (y - origin.y) * across.y;
    };
    canvas.fill(
        [&](float x, float y) {
            float a, c;
            local(x, y, start, a, c);
            // A bar 0.064 along the course and 0.17 across it.
            return inside(std::fabs(a) < 0.032f && std::fabs(c) < 0.085f);
        },
        [&](float x, float y) {
            float a, c;
            local(x, y, start, a, c);
            // Cells are 0.026 square. Adding 8 before floor keeps both counts positive within the
            // bar, since |a| / 0.026 stays below 8, so % 2 never sees a negative sum.
            const bool dark = (int(std::floor(a / 0.026f + 8.0f)) + int(std::floor(c / 0.026f + 8.0f))) % 2 == 0;
            return dark ? Colour{0.05f, 0.05f, 0.05f} : Colour{0.97f, 0.97f, 0.97f};
        },
        around(start.x, start.y, 0.12f));
    // Half a segment past the start.
    const float arrow_u = 0.5f;   // between the start line and the first checkpoint
    const PicturePoint tip_base = to_picture(course.position(arrow_u));
    const PicturePoint ahead = heading(arrow_u);
    const PicturePoint side_way{-ahead.y, ahead.x};
    // A triangle with its tip 0.075 ahead, its base 0.02 behind and 0.05 to each side. grow pushes
    // every corner outward, so arrow(0.014) is a slightly larger copy used as a rim.
    const auto arrow = [&](float grow) {
        return std::vector<PicturePoint>{
            {tip_base.x + ahead.x * (0.075f + grow), tip_base.y + ahead.y * (0.075f + grow)},
            {tip_base.x - ahead.x * (0.02f + grow) + side_way.x * (0.05f + grow),
             tip_base.y - ahead.y * (0.02f + grow) + side_way.y * (0.05f + grow)},
            {tip_base.x - ahead.x * (0.02f + grow) - side_way.x * (0.05f + grow),
             tip_base.y - ahead.y * (0.02f + grow) - side_way.y * (0.05f + grow)}};
    };
    const std::vector<PicturePoint> rim = arrow(0.014f), head = arrow(0.0f);
    canvas.fill([&](float x, float y) { return inside(in_polygon(x, y, rim)); }, scaled(fog, 0.1f), box_of(rim));
    canvas.fill([&](float x, float y) { return inside(in_polygon(x, y, head)); }, white, box_of(head));

    // The caption is the track's name, drawn last over the map.
    caption(canvas, plan.row.name, mix(fog, white, 0.85f));
    return canvas.tga();
}

// ---- race-end pictures ---------------------------------------------------

// A trophy cup on a plinth, its bowl from y -0.72 to the stem, its plinth
// down to 0.44.
float trophy(float x, float y)
{
    // Each part is a separate test and the cup is their union. The rim is the bar across the top
    // of the bowl.
    const bool rim = in_rect(x, y, -0.40f, -0.72f, 0.40f, -0.63f);
    // Only the half of the ellipse below its centre at y -0.64, since y grows downward.
    const bool bowl = y >= -0.64f && in_ellipse(x, y, 0.0f, -0.64f, 0.37f, 0.58f);
    const float hx = std::fabs(x);
    const float handle_r = std::hypot(hx - 0.37f, y + 0.44f);
    // Both handles come from one ring by using |x|: between radii 0.105 and 0.17 round (±0.37,
    // -0.44), and only from |x| 0.30 outward.
    const bool handle = hx >= 0.30f && handle_r <= 0.17f && handle_r >= 0.105f;
    const bool stem = hx < 0.055f && y >= -0.10f && y <= 0.20f;
    const bool knob = in_ellipse(x, y, 0.0f, 0.04f, 0.09f, 0.045f);
    // The foot widens from 0.10 each side at y 0.18 to 0.22 at y 0.26, where the plinth begins.
    const bool foot = y >= 0.18f && y <= 0.26f && hx <= 0.10f + (y - 0.18f) / 0.08f * 0.12f;
    return inside(rim || bowl || handle || stem || knob || foot);
}

float plinth(float x, float y)
{
    return inside(in_rect(x, y, -0.30f, 0.26f, 0.30f, 0.44f));
}

// Polished metal of that colour: darker at the sides, a highlight left of
// the middle.
Colour metal(const Colour& base, float x)
{
    // Full colour at x -0.05, darkening to 45% of it 0.45 to either side.
    const Colour body = mix(scaled(base, 0.45f), base, std::clamp(1.0f - std::fabs(x + 0.05f) / 0.45f, 0.0f, 1.0f));
    // A narrow highlight centred on x -0.16, falling off as a Gaussian of width 0.06, up to 75%
    // white.
    return mix(body, white, 0.75f * std::exp(-((x + 0.16f) / 0.06f) * ((x + 0.16f) / 0.06f)));
}

void draw_trophy(PictureCanvas& canvas, const Colour& base, const char* number)
{
    const PictureBox box{-0.62f, -0.80f, 0.62f, 0.50f};
    // Both masks are sampled over the same box, so their values line up index by index.
    const PictureCanvas::Mask cup = PictureCanvas::coverage(trophy, box);
    const PictureCanvas::Mask stand = PictureCanvas::coverage(plinth, box);
    PictureCanvas::Mask both(cup);
    // The union of cup and plinth, for the outline.
    for (std::size_t i = 0; i < both.size(); ++i)
        both[i] = std::max(both[i], stand[i]);
    // Growing the union twice gives a wider dark outline, laid under everything else.
    canvas.fill(PictureCanvas::grown(PictureCanvas::grown(both)), scaled(base, 0.12f));
    canvas.fill(stand, [](float x, float y) {
        return mix(Colour{0.32f, 0.18f, 0.10f}, Colour{0.18f, 0.10f, 0.06f}, std::fabs(x) / 0.3f + (y - 0.26f));
    });
    // A plate on the plinth. metal gets x * 2, so its shading is squeezed into the narrow plate.
    canvas.fill([](float x, float y) { return inside(in_rect(x, y, -0.17f, 0.31f, 0.17f, 0.39f)); },
                [&](float x, float) { return metal(base, x * 2.0f); }, box);
    canvas.fill(cup, [&](float x, float) { return metal(base, x); });
    // A null number skips the digit; off_the_podium passes nullptr.
    if (number) {
        const PictureCanvas::Mask digit = text_mask(number, 0.0f, -0.24f, 0.30f, 0.5f);
        // A light copy, drawn with the extra arguments 0, 2, goes under the dark digit.
        canvas.fill(digit, mix(base, white, 0.6f), 0, 2);
        canvas.fill(digit, scaled(base, 0.35f));
    }
}

void podium(PictureCanvas& canvas, const Colour& base, const Colour& sky_dark, const char* number,
            const char* words)
{
    // Rays centred above the middle of the trophy, glowing in the trophy's colour.
    sunburst(canvas, 0.0f, -0.3f, sky_dark, mix(sky_dark, white, 0.12f), scaled(base, 0.7f));
    draw_trophy(canvas, base, number);
    caption(canvas, words, mix(base, white, 0.35f));
}

void off_the_podium(PictureCanvas& canvas)
{
    sky(canvas, Colour{0.24f, 0.26f, 0.33f}, Colour{0.09f, 0.10f, 0.13f});
    // rain: slanting lines about a texel wide, faint
    canvas.shade(
        [](float x, float y) {
            // d is constant along lines that slant with x. The fraction past the nearest multiple
            // of 0.11 sets the line spacing, and lines fade out over two texel heights.
            const float d = x * 0.35f + y;
            const float off = std::fabs(d - 0.11f * std::round(d / 0.11f));
            return std::clamp(1.0f - off / (2.0f / float(side)), 0.0f, 1.0f) * 0.25f;
        },
        Colour{0.6f, 0.65f, 0.75f});
    draw_trophy(canvas, Colour{0.42f, 0.44f, 0.48f}, nullptr);
    // Two capsules from corner to corner form a cross over the trophy. Each is drawn dark and
    // wider first, leaving a 0.025 rim.
    for (const auto& [a, b] : {std::pair<PicturePoint, PicturePoint>{{-0.55f, -0.72f}, {0.55f, 0.40f}},
                               std::pair<PicturePoint, PicturePoint>{{0.55f, -0.72f}, {-0.55f, 0.40f}}}) {
        // The init-captures copy the structured bindings into the lambda.
        canvas.fill([a = a, b = b](float x, float y) { return inside(in_capsule(x, y, a, b, 0.085f)); },
                    Colour{0.2f, 0.02f, 0.02f}, {-0.7f, -0.85f, 0.7f, 0.55f});
        canvas.fill([a = a, b = b](float x, float y) { return inside(in_capsule(x, y, a, b, 0.06f)); },
                    Colour{0.86f, 0.12f, 0.10f}, {-0.7f, -0.85f, 0.7f, 0.55f});
    }
    caption(canvas, "NO TROPHY", Colour{0.85f, 0.87f, 0.92f});
}

void champion(PictureCanvas& canvas)
{
    const Colour gold{1.0f, 0.80f, 0.22f};
    sunburst(canvas, 0.0f, -0.2f, Colour{0.45f, 0.20f, 0.02f}, Colour{0.62f, 0.33f, 0.04f}, gold);
    // rim and body share a centre; rim is larger, so a dark edge shows round body.
    const std::vector<PicturePoint> rim = star(0.0f, -0.18f, 5, 0.70f, 0.30f);
    const std::vector<PicturePoint> body = star(0.0f, -0.18f, 5, 0.64f, 0.27f);
    canvas.fill([&](float x, float y) { return inside(in_polygon(x, y, rim)); }, Colour{0.25f, 0.12f, 0.0f},
                box_of(rim));
    // Each point in two facets: light on one side of its ridge, dark on the other.
    canvas.fill([&](float x, float y) { return inside(in_polygon(x, y, body)); },
                [&](float x, float y) {
                    // Adding pi/2 makes the angle 0 straight up, where the first point is. f
                    // counts 72 degree sectors, so a tip lies at each whole f and a notch half way
                    // between.
                    const float angle = std::atan2(y + 0.18f, x) + pi / 2.0f;
                    const float f = angle / (2.0f * pi / 5.0f);
                    // From each tip to the next notch is light and from each notch to the next tip
                    // is dark, so each point's ridge divides the two tones.
                    const bool light = f - std::floor(f) < 0.5f;
                    return light ? mix(gold, white, 0.35f) : scaled(gold, 0.72f);
                },
                box_of(body));
    for (const PicturePoint& p : {PicturePoint{-0.95f, -0.65f}, PicturePoint{0.92f, -0.55f},
                                  PicturePoint{-0.85f, 0.35f}, PicturePoint{0.88f, 0.30f}}) {
        // Four-pointed sparkles near the corners.
        const std::vector<PicturePoint> sparkle = star(p.x, p.y, 4, 0.11f, 0.025f);
        canvas.fill([&](float x, float y) { return inside(in_polygon(x, y, sparkle)); }, white, box_of(sparkle));
    }
    caption(canvas, "CHAMPION", mix(gold, white, 0.3f));
}

// A flame licking up from (cx, bottom): a round foot of radius r and a
// tongue narrowing to its tip at top, swaying as it rises.
bool in_flame(float x, float y, float cx, float foot_y, float r, float top)
{
    // Test order matters: the round foot is checked first, since it reaches below foot_y, where
    // the later range test rejects.
    if (in_circle(x, y, cx, foot_y, r))
        return true;
    if (y < top || y > foot_y)
        return false;
    // rise is 0 at the tip and 1 at foot_y.
    const float rise = (y - top) / (foot_y - top);
    // The sway is largest near the tip and zero at the foot.
    const float sway = 0.07f * std::sin((foot_y - y) * 5.0f) * (1.0f - rise);
    // The half-width narrows to a point at the tip; at rise 0.5 it is r * 0.41.
    return std::fabs(x - cx - sway) <= r * std::pow(rise, 1.3f);
}

void daredevil(PictureCanvas& canvas)
{
    sky(canvas, Colour{0.05f, 0.0f, 0.02f}, Colour{0.45f, 0.04f, 0.03f});
    struct Tongue {
        float cx, foot_y, r, top;
        Colour colour;
    };
    // Listed back to front: the two red side flames first, the small bright one last, on top.
    const Tongue tongues[] = {
        {-0.42f, 0.30f, 0.22f, -0.40f, {0.85f, 0.18f, 0.04f}}, {0.44f, 0.30f, 0.22f, -0.34f, {0.85f, 0.18f, 0.04f}},
        {0.0f, 0.14f, 0.42f, -0.88f, {0.95f, 0.28f, 0.05f}},   {0.0f, 0.22f, 0.30f, -0.58f, {1.0f, 0.58f, 0.10f}},
        {0.0f, 0.30f, 0.18f, -0.28f, {1.0f, 0.92f, 0.45f}},
    };
    for (const Tongue& t : tongues)
        canvas.fill([&](float x, float y) { return inside(in_flame(x, y, t.cx, t.foot_y, t.r, t.top)); },
                    [&](float, float y) { return mix(t.colour, white, std::clamp((y - t.top) * 0.2f, 0.0f, 0.25f)); },
                    {t.cx - t.r - 0.1f, t.top - 0.02f, t.cx + t.r + 0.1f, t.foot_y + t.r + 0.02f});
    caption(canvas, "DAREDEVIL", Colour{1.0f, 0.78f, 0.3f});
}

void shame(PictureCanvas& canvas)
{
    sky(canvas, Colour{0.30f, 0.23f, 0.15f}, Colour{0.13f, 0.10f, 0.07f});
    const float cx = 0.0f, cy = -0.18f;
    // A dark disc of radius 0.56 under a 0.52 face leaves a 0.04 edge.
    canvas.fill([&](float x, float y) { return inside(in_circle(x, y, cx, cy, 0.56f)); }, Colour{0.1f, 0.07f, 0.03f},
                around(cx, cy, 0.6f));
    canvas.fill([&](float x, float y) { return inside(in_circle(x, y, cx, cy, 0.52f)); },
                [&](float x, float y) {
                    // Distance from a point up and to the left of centre, so the face is lightest
                    // there.
                    const float r = std::hypot(x - cx + 0.15f, y - cy + 0.15f);
                    return mix(Colour{0.95f, 0.85f, 0.45f}, Colour{0.62f, 0.48f, 0.18f}, std::clamp(r / 0.75f, 0.0f, 1.0f));
                },
                around(cx, cy, 0.6f));
    const Colour ink{0.18f, 0.11f, 0.04f};
    for (float s : {-1.0f, 1.0f}) {
        canvas.fill([&](float x, float y) { return inside(in_ellipse(x, y, cx + 0.18f * s, cy - 0.10f, 0.055f, 0.085f)); },
                    ink, around(cx + 0.18f * s, cy - 0.1f, 0.12f));
        // Each brow runs from lower at the outside to higher near the middle.
        const PicturePoint outer{cx + 0.30f * s, cy - 0.22f}, inner{cx + 0.09f * s, cy - 0.31f};
        canvas.fill([&](float x, float y) { return inside(in_capsule(x, y, outer, inner, 0.025f)); }, ink,
                    {cx - 0.4f, cy - 0.4f, cx + 0.4f, cy - 0.1f});
    }
    // The mouth: the top of a ring, so it turns down at its ends.
    canvas.fill(
        [&](float x, float y) {
            const float r = std::hypot(x - cx, y - (cy + 0.36f));
            // A ring of radius 0.22 round a centre 0.36 below cy, kept only above y = cy + 0.26,
            // so only its top arc shows.
            return inside(std::fabs(r - 0.22f) < 0.032f && y < cy + 0.26f);
        },
        ink, around(cx, cy + 0.25f, 0.3f));
    // A small blue shape built by in_flame, its tip at cy - 0.02 and its foot at cy + 0.08.
    canvas.fill([&](float x, float y) { return inside(in_flame(x, y, cx + 0.2f, cy + 0.08f, 0.045f, cy - 0.02f)); },
                Colour{0.45f, 0.7f, 1.0f}, around(cx + 0.2f, cy + 0.05f, 0.12f));
    caption(canvas, "SHAME", Colour{0.95f, 0.85f, 0.55f});
}

void crash(PictureCanvas& canvas)
{
    sky(canvas, Colour{0.10f, 0.09f, 0.09f}, Colour{0.32f, 0.14f, 0.05f});
    // smoke
    const PicturePoint puffs[] = {{-0.70f, -0.70f}, {-0.35f, -0.82f}, {0.30f, -0.80f}, {0.72f, -0.62f},
                                  {0.05f, -0.90f}};
    // Multiplying by 0.6 fills each puff at partial coverage, so where puffs overlap they build
    // up.
    for (const PicturePoint& p : puffs)
        canvas.fill([&](float x, float y) { return inside(in_circle(x, y, p.x, p.y, 0.26f)) * 0.6f; },
                    Colour{0.30f, 0.29f, 0.28f}, around(p.x, p.y, 0.28f));
    // Both stars have 14 points and a wobble, so their edges are ragged; core is smaller and drawn
    // over burst.
    const std::vector<PicturePoint> burst = star(0.0f, -0.18f, 14, 0.70f, 0.34f, 0.18f);
    const std::vector<PicturePoint> core = star(0.0f, -0.18f, 14, 0.44f, 0.22f, 0.22f);
    canvas.fill([&](float x, float y) { return inside(in_polygon(x, y, burst)); }, Colour{0.98f, 0.42f, 0.05f},
                box_of(burst));
    canvas.fill([&](float x, float y) { return inside(in_polygon(x, y, core)); }, Colour{1.0f, 0.84f, 0.28f},
                box_of(core));
    canvas.fill([](float x, float y) { return inside(in_circle(x, y, 0.0f, -0.18f, 0.13f)); },
                Colour{1.0f, 0.98f, 0.85f}, around(0.0f, -0.18f, 0.15f));
    // The wreck: the speeder in two pieces, a fin torn off, debris.
    struct Piece {
        PicturePoint a, b;
        float r;
    };
    // Each piece is a capsule from a to b with radius r.
    const Piece pieces[] = {{{-0.80f, 0.36f}, {-0.18f, 0.16f}, 0.10f}, {{0.14f, 0.10f}, {0.66f, 0.38f}, 0.085f}};
    const Colour hull{0.30f, 0.32f, 0.36f}, stripe{0.85f, 0.15f, 0.12f};
    for (const Piece& p : pieces) {
        // Padding of 0.15 covers the largest radius plus the 0.025 outline.
        const PictureBox box{std::min(p.a.x, p.b.x) - 0.15f, std::min(p.a.y, p.b.y) - 0.15f,
                             std::max(p.a.x, p.b.x) + 0.15f, std::max(p.a.y, p.b.y) + 0.15f};
        canvas.fill([&](float x, float y) { return inside(in_capsule(x, y, p.a, p.b, p.r + 0.025f)); },
                    Colour{0.05f, 0.05f, 0.06f}, box);
        canvas.fill([&](float x, float y) { return inside(in_capsule(x, y, p.a, p.b, p.r)); },
                    [&](float x, float y) {
                        const float dx = p.b.x - p.a.x, dy = p.b.y - p.a.y;
                        // The signed distance from the piece's axis, perpendicular to it.
                        const float across = ((x - p.a.x) * -dy + (y - p.a.y) * dx) / std::hypot(dx, dy);
                        // A stripe along the axis 0.044 wide; the hull lightens towards the
                        // negative side.
                        if (std::fabs(across) < 0.022f)
                            return stripe;
                        return mix(hull, white, std::clamp(-across / p.r, 0.0f, 1.0f) * 0.35f);
                    },
                    box);
    }
    const std::vector<PicturePoint> fin{{0.30f, -0.50f}, {0.46f, -0.42f}, {0.36f, -0.30f}};
    const PicturePoint debris[] = {{-0.55f, -0.05f}, {0.78f, 0.02f}, {-0.05f, 0.42f}, {0.50f, -0.25f}};
    canvas.fill([&](float x, float y) { return inside(in_polygon(x, y, fin)); }, hull, box_of(fin));
    for (const PicturePoint& d : debris)
        canvas.fill([&](float x, float y) { return inside(std::fabs(x - d.x) + std::fabs(y - d.y) < 0.045f); },
                    Colour{0.12f, 0.12f, 0.13f}, around(d.x, d.y, 0.06f));
    caption(canvas, "WRECKED", Colour{1.0f, 0.62f, 0.25f});
}

void winner(PictureCanvas& canvas)
{
    sky(canvas, Colour{0.16f, 0.42f, 0.82f}, Colour{0.62f, 0.82f, 1.0f});
    const float left = -0.78f, right = 0.86f;
    const auto wave = [=](float x) {
        const float f = (x - left) / (right - left);
        // Zero at left, so the cloth stays straight against the pole, with the waves growing
        // towards right.
        return 0.09f * std::sin(f * 6.0f) * f;
    };
    // the pole and its knob
    canvas.fill([](float x, float y) { return inside(in_rect(x, y, -0.85f, -0.86f, -0.78f, 0.60f)); },
                [](float x, float) { return metal(Colour{0.75f, 0.76f, 0.8f}, (x + 0.815f) * 6.0f); },
                {-0.9f, -0.9f, -0.7f, 0.62f});
    // The knob sits at y -0.90, on top of the pole.
    canvas.fill([](float x, float y) { return inside(in_circle(x, y, -0.815f, -0.90f, 0.055f)); },
                Colour{1.0f, 0.80f, 0.22f}, around(-0.815f, -0.9f, 0.07f));
    // the cloth: 8 x 5 squares, shaded by its folds
    const float top = -0.80f, bottom = -0.02f;
    const auto on_flag = [=](float x, float y) {
        const float w = wave(x);
        // The cloth is a band between top and bottom, shifted down by the wave at each x.
        return inside(x >= left && x <= right && y >= top + w && y <= bottom + w);
    };
    canvas.fill(
        [=](float x, float y) { return on_flag(x - 0.02f, y - 0.03f) * 0.4f; }, black, {left, top - 0.1f, right + 0.1f, bottom + 0.2f});
    canvas.fill(on_flag,
                [=](float x, float y) {
                    const float w = wave(x);
                    const int u = int(std::floor((x - left) / (right - left) * 8.0f));
                    // The row is measured from the waved top edge, so the squares bend with the
                    // cloth.
                    const int v = int(std::floor((y - top - w) / (bottom - top) * 5.0f));
                    const bool dark = (u + v) % 2 == 0;
                    const float f = (x - left) / (right - left);
                    // The brightness follows the waves' phase, ranging from 0.56 to 1.0 of the
                    // square's colour.
                    const float fold = 0.78f + 0.22f * std::cos(f * 6.0f);
                    return scaled(dark ? Colour{0.08f, 0.08f, 0.09f} : Colour{0.97f, 0.97f, 0.97f}, fold);
                },
                {left, top - 0.1f, right, bottom + 0.1f});
    caption(canvas, "WINNER", white);
}

}  // namespace

std::string track_picture_tga(int track)
{
    // The index goes straight to TrackPlan.
    return track_picture(track);
}

std::string end_picture_tga(int picture)
{
    PictureCanvas canvas;
    // Indices 0 to 2 are the podium pictures, with their digit and words, and 3 to 7 are the other
    // endings. Any other index, negative included, gives the winner picture.
    switch (picture) {
    case 0: podium(canvas, Colour{1.0f, 0.80f, 0.22f}, Colour{0.08f, 0.12f, 0.36f}, "1", "1ST PLACE"); break;
    case 1: podium(canvas, Colour{0.86f, 0.88f, 0.93f}, Colour{0.06f, 0.22f, 0.28f}, "2", "2ND PLACE"); break;
    case 2: podium(canvas, Colour{0.84f, 0.52f, 0.26f}, Colour{0.20f, 0.08f, 0.26f}, "3", "3RD PLACE"); break;
    case 3: off_the_podium(canvas); break;
    case 4: champion(canvas); break;
    case 5: daredevil(canvas); break;
    case 6: shame(canvas); break;
    case 7: crash(canvas); break;
    default: winner(canvas); break;
    }
    return canvas.tga();
}

void build_interface_pictures(const DataWriter& writer)
{
    // The directory is made before any file is written into it.
    writer.make_dir("interface/textures");
    // A picture's index is its position in the name list, so each list's order must match the
    // indices the drawing code uses.
    for (std::size_t track = 0; track < track_picture_names.size(); ++track)
        writer.write_bytes(std::string("interface/textures/") + track_picture_names[track] + ".tga",
                           track_picture_tga(int(track)));
    for (std::size_t picture = 0; picture < end_picture_names.size(); ++picture)
        writer.write_bytes(std::string("interface/textures/") + end_picture_names[picture] + ".tga",
                           end_picture_tga(int(picture)));
}
