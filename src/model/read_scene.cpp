/*
 * Turns the flat scene tree into typed scene data. The walk in read() steps over the tree's
 * top-level nodes and sends each declaration, object, light, camera and background to the method
 * that reads it; objects and pigments recurse into the blocks inside them. A line is first sorted
 * by values_of into lists by kind, and fields are then picked either by position, through a
 * Numbers cursor, or by the keyword that starts a line. Children are visited in file order, which
 * matters for matrices, since what an object has gathered so far decides how its textures, clips
 * and bounds are placed. Missing values fall back to zero or to the defaults of the model's types.
 */
#include "model/read_scene.h"

#include <algorithm>
#include <iterator>

namespace zem::model {

namespace {

// What one line holds, by the kinds of its pieces, in the order written.
struct LineValues {
    Token keyword = no_keyword;  // the line's first keyword
    std::vector<Token> keywords;
    std::vector<double> numbers;  // numbers and whole numbers, vectors by their components
    std::vector<Rgbft> colours;
    std::vector<std::string> names;  // identifiers
    std::vector<std::string> texts;  // quoted texts
};

// Order is kept within a kind but lost between kinds: a line with the vector <1, 2, 3>, a keyword
// and the integer 4 gives numbers {1, 2, 3, 4} and the keyword apart.
LineValues values_of(const SceneTree& tree, std::uint32_t line) {
    LineValues values;
    // Taken from the node and not from the pieces, so this may be set while `keywords` is still
    // empty.
    values.keyword = tree.node(line).keyword;
    SceneTree::Pieces pieces = tree.pieces(line);
    SceneRecord record;
    while (pieces.next(record)) {
        switch (record.kind) {
        case TreeRecord::keyword:
        case TreeRecord::bare_keyword:
        case TreeRecord::flag: values.keywords.push_back(record.token); break;
        case TreeRecord::number:
        case TreeRecord::vector:
        case TreeRecord::uv:
        case TreeRecord::vector4:
            // Only the first `count` values belong to the piece; adding more would shift every
            // number read by position after it.
            values.numbers.insert(values.numbers.end(), record.values, record.values + record.count);
            break;
        case TreeRecord::integer: values.numbers.push_back(record.integer); break;
        case TreeRecord::colour:
            // The channels come in the order of Rgbft: red, green, blue, filter, transmit. Colours
            // stay out of `numbers`, so one on a line doesn't move the plain numbers beside it.
            values.colours.push_back(
                {record.values[0], record.values[1], record.values[2], record.values[3], record.values[4]});
            break;
        case TreeRecord::identifier: values.names.emplace_back(record.text); break;
        case TreeRecord::quoted: values.texts.emplace_back(record.text); break;
        // Other kinds are passed over, matrices among them, which matrix_of reads; a flag's mask
        // is read in read_object.
        default: break;
        }
    }
    return values;
}

// Reads the line's first matrix piece; a line without one gives the default Affine, the same value
// that matrices_in starts from.
Affine matrix_of(const SceneTree& tree, std::uint32_t line) {
    Affine affine;
    SceneTree::Pieces pieces = tree.pieces(line);
    SceneRecord record;
    while (pieces.next(record)) {
        if (record.kind != TreeRecord::matrix) continue;
        // Twelve values, three to a row: value 7 goes to m[2][1].
        for (int i = 0; i < 12; ++i) affine.m[i / 3][i % 3] = record.values[i];
        break;
    }
    return affine;
}

// The numbers of lines, one after the other, from `at` on.
class Numbers {
public:
    // Joins the lines, so it doesn't matter where the file breaks them. Numbers on keyword lines
    // are joined in too, so a layout read by position must come before any of those.
    explicit Numbers(const std::vector<LineValues>& lines) {
        for (const LineValues& line : lines) all_.insert(all_.end(), line.numbers.begin(), line.numbers.end());
    }
    // The next number; 0 where the lines hold no more.
    double next() { return at_ < all_.size() ? all_[at_++] : 0; }
    // The declarators run left to right, so x takes the earliest number; a vector cut short is
    // filled up with zeros.
    Vec3 vector() {
        const double x = next(), y = next(), z = next();
        return {x, y, z};
    }
    // next() stops at the end, so `at_` stays within the size; the min keeps the unsigned
    // subtraction from wrapping in any case.
    std::size_t left() const { return all_.size() - std::min(at_, all_.size()); }
    // Points of two numbers after a count: the count as written, as far as
    // the numbers go.
    std::vector<Point2> points() {
        // Kept as a double and only compared: a negative count or a NaN gives no points, and a
        // huge one ends with the numbers. A count of 5 followed by 7 numbers gives 3 points and
        // leaves one number unread.
        const double count = next();
        std::vector<Point2> result;
        for (double i = 0; i < count && left() >= 2; ++i) {
            const double x = next(), y = next();
            result.push_back({x, y});
        }
        return result;
    }

private:
    std::vector<double> all_;
    std::size_t at_ = 0;
};

// The index of a keyword among the entries of a table, or -1.
template <std::size_t N>
int index_among(Token keyword, const Token (&table)[N]) {
    const auto found = std::find(std::begin(table), std::end(table), keyword);
    return found == std::end(table) ? -1 : static_cast<int>(found - std::begin(table));
}
// The position in the table is the value stored in the shape: linear 0, quadratic 1, cubic 2.
// Reordering the entries would change what Lathe and Prism hold.
constexpr Token spline_keywords[] = {kw_linear_spline, kw_quadratic_spline, kw_cubic_spline};
constexpr Token sweep_keywords[] = {kw_linear_sweep, kw_conic_sweep};

// The first keyword among `lines` that is one of the table's, by its index.
template <std::size_t N>
int keyword_index(const std::vector<LineValues>& lines, const Token (&table)[N]) {
    // Looks at the keyword that starts each line and not at the others on it; the first line that
    // matches decides.
    for (const LineValues& line : lines)
        if (const int index = index_among(line.keyword, table); index >= 0) return index;
    return -1;
}

// The first line wins where a keyword is repeated. The pointer goes into `lines`, so it holds only
// while that vector is left unchanged.
const LineValues* line_with(const std::vector<LineValues>& lines, Token keyword) {
    for (const LineValues& line : lines)
        if (line.keyword == keyword) return &line;
    return nullptr;
}

// `otherwise` covers both a missing line and one with too few numbers; `index` counts from 0
// within the line.
double value_at(const std::vector<LineValues>& lines, Token keyword, double otherwise, std::size_t index = 0) {
    const LineValues* line = line_with(lines, keyword);
    return line != nullptr && line->numbers.size() > index ? line->numbers[index] : otherwise;
}

// All or nothing: a line with two numbers gives the whole of `otherwise`, where Numbers::vector()
// would keep the two and add a 0.
Vec3 vector_at(const std::vector<LineValues>& lines, Token keyword, Vec3 otherwise) {
    const LineValues* line = line_with(lines, keyword);
    if (line == nullptr || line->numbers.size() < 3) return otherwise;
    return {line->numbers[0], line->numbers[1], line->numbers[2]};
}

// The shape of an object of this keyword, from the lines of its values.
Shape shape_of(Token keyword, const std::vector<LineValues>& lines) {
    // One cursor serves the whole case, so the order of the statements below is the file's layout,
    // and swapping two of them shifts every later field. A sphere's 1, 2, 3, 0.5 gives centre (1,
    // 2, 3) and radius 0.5; cut after the 3, its radius is 0.
    Numbers n(lines);
    switch (keyword) {
    case kw_sphere: {
        Sphere s;
        s.centre = n.vector();
        s.radius = n.next();
        return s;
    }
    case kw_box: {
        Box b;
        b.corner1 = n.vector();
        b.corner2 = n.vector();
        return b;
    }
    // Each radius follows its own point, unlike the cylinder's single one after both: 0, 0, 0, 1,
    // 0, 2, 0, 0 is a base at the origin of radius 1 and a cap at (0, 2, 0) of radius 0.
    case kw_cone: {
        Cone c;
        c.base = n.vector();
        c.base_radius = n.next();
        c.cap = n.vector();
        c.cap_radius = n.next();
        return c;
    }
    case kw_cylinder: {
        Cylinder c;
        c.base = n.vector();
        c.cap = n.vector();
        c.radius = n.next();
        return c;
    }
    case kw_disc: {
        Disc d;
        d.centre = n.vector();
        d.normal = n.vector();
        d.radius = n.next();
        d.hole_radius = n.next();
        return d;
    }
    case kw_plane: {
        Plane p;
        p.normal = n.vector();
        p.distance = n.next();
        return p;
    }
    case kw_torus: {
        Torus t;
        t.major = n.next();
        t.minor = n.next();
        return t;
    }
    case kw_triangle: {
        Triangle t;
        for (Vec3& corner : t.corners) corner = n.vector();
        return t;
    }
    case kw_smooth_triangle: {
        SmoothTriangle t;
        // Corners and normals alternate in the file, 18 numbers in all, so they can't be read as
        // two separate runs.
        for (int i = 0; i < 3; ++i) {
            t.corners[i] = n.vector();
            t.normals[i] = n.vector();
        }
        return t;
    }
    case kw_superellipsoid: {
        Superellipsoid s;
        s.east_west = n.next();
        s.north_south = n.next();
        return s;
    }
    case kw_quadric: {
        Quadric q;
        q.squared = n.vector();
        q.mixed = n.vector();
        q.linear = n.vector();
        q.constant = n.next();
        return q;
    }
    case kw_poly: {
        Poly p;
        // Everything after the order is taken as a coefficient, as many as there are; the count
        // isn't compared with what the order calls for, which is 35 for order 4.
        p.order = static_cast<int>(n.next());
        while (n.left() > 0) p.coefficients.push_back(n.next());
        return p;
    }
    case kw_lathe: {
        Lathe l;
        // Found by keyword, which leaves the cursor alone, so points() still starts at the first
        // number; -1 where no line has a spline keyword.
        l.spline = keyword_index(lines, spline_keywords);
        l.points = n.points();
        return l;
    }
    case kw_sor: return Sor{n.points()};
    case kw_polygon: return Polygon{n.points()};
    case kw_prism: {
        Prism p;
        p.spline = keyword_index(lines, spline_keywords);
        p.sweep = keyword_index(lines, sweep_keywords);
        // The heights stand before the count of points: 0, 1, 4 and then pairs gives heights 0 and
        // 1 and up to four points.
        p.height1 = n.next();
        p.height2 = n.next();
        p.points = n.points();
        return p;
    }
    case kw_bicubic_patch: {
        BicubicPatch b;
        // The settings are found by keyword and the points on the lines without one. The shared
        // cursor would mix the two, so this case doesn't use it.
        b.type = static_cast<int>(value_at(lines, kw_type, 0));
        b.flatness = value_at(lines, kw_flatness, 0);
        b.u_steps = static_cast<int>(value_at(lines, kw_u_steps, 0));
        b.v_steps = static_cast<int>(value_at(lines, kw_v_steps, 0));
        for (const LineValues& line : lines) {
            if (line.keyword != no_keyword) continue;
            // Written as i + 2 < size so that an empty line can't wrap below zero. Points don't
            // run over from one line to the next: 13 numbers give four points and the last number
            // is dropped.
            for (std::size_t i = 0; i + 2 < line.numbers.size(); i += 3)
                b.points.push_back({line.numbers[i], line.numbers[i + 1], line.numbers[i + 2]});
        }
        return b;
    }
    case kw_height_field: {
        HeightField h;
        for (const LineValues& line : lines) {
            // The image type must come from the same line as the file's name; once a name is held,
            // later quoted texts are ignored.
            if (!line.texts.empty() && h.file.empty()) {
                h.file = line.texts.front();
                h.image_type = line.keywords.empty() ? 0 : line.keywords.front();
            }
        }
        h.water_level = value_at(lines, kw_water_level, 0);
        return h;
    }
    case kw_text: {
        Text t;
        // Gathered over all the lines, so the font and the text may share a line or have one each;
        // the first is the font, the second the text.
        std::vector<std::string> texts;
        for (const LineValues& line : lines) {
            if (t.font_type == 0 && !line.keywords.empty()) t.font_type = line.keywords.front();
            texts.insert(texts.end(), line.texts.begin(), line.texts.end());
        }
        if (!texts.empty()) t.font = texts[0];
        if (texts.size() > 1) t.text = texts[1];
        // The cursor sees numbers alone, so the quoted texts don't count: 1, 0, 0, 0 is a
        // thickness of 1 and no offset.
        t.thickness = n.next();
        t.offset = n.vector();
        return t;
    }
    case kw_julia_fractal: {
        JuliaFractal j;
        // Relies on the four parameter numbers coming before those of the keyword lines, which the
        // cursor holds as well.
        for (double& p : j.parameter) p = n.next();
        // Goes by index because the function is recognised by its place, the line after the
        // algebra's, and not by its keyword.
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const LineValues& line = lines[i];
            if (line.keywords.empty() || (line.keyword != kw_quaternion && line.keyword != kw_hypercomplex)) continue;
            j.algebra = line.keyword;
            // The function's line follows the algebra's: its keyword, and
            // pwr's two exponents.
            if (i + 1 < lines.size() && !lines[i + 1].keywords.empty()) {
                j.function = lines[i + 1].keyword;
                // Both exponents or neither: with fewer than two numbers they stay 0.
                if (lines[i + 1].numbers.size() >= 2) std::copy_n(lines[i + 1].numbers.begin(), 2, j.exponents);
            }
            break;
        }
        j.max_iteration = static_cast<int>(value_at(lines, kw_max_iteration, 0));
        j.precision = value_at(lines, kw_precision, 0);
        // Four numbers of normal and one of distance. A shorter slice is left at zeros as a whole,
        // not half filled.
        if (const LineValues* slice = line_with(lines, kw_slice); slice != nullptr && slice->numbers.size() >= 5) {
            std::copy_n(slice->numbers.begin(), 4, j.slice_normal);
            j.slice_distance = slice->numbers[4];
        }
        return j;
    }
    // The threshold is all that a blob has of its own; its components are read as members, by
    // component_of.
    case kw_blob: return Blob{value_at(lines, kw_threshold, 0)};
    default: break;
    }
    // A Group says only that the keyword has no parameters read here; what the object is made of
    // lies in its members.
    return Group{};
}

// A blob's component: its shape and strength, on one line.
Shape component_of(Token keyword, const std::vector<LineValues>& lines) {
    // Kept apart from shape_of because a sphere's keyword serves for both: here a strength follows
    // the radius, which a plain Sphere has no field for.
    Numbers n(lines);
    if (keyword == kw_sphere) {
        BlobSphere s;
        s.centre = n.vector();
        s.radius = n.next();
        s.strength = n.next();
        return s;
    }
    // Any component that isn't a sphere is read with the cylinder's layout: two points, radius,
    // strength.
    BlobCylinder c;
    c.first = n.vector();
    c.second = n.vector();
    c.radius = n.next();
    c.strength = n.next();
    return c;
}

// Holds just a reference, so the tree must outlive the reader. Nothing is carried over between
// statements: results go back as return values or, for declarations, into the Scene passed in.
class Reader {
public:
    explicit Reader(const SceneTree& tree) : tree_(tree) {}

    Scene read();

private:
    bool is_statement(std::uint32_t index) const { return tree_.statement_of(index) != nullptr; }
    std::string name_line_of(std::uint32_t block) const;
    Affine matrices_in(std::uint32_t block) const;
    ImageMap read_image_map(std::uint32_t block) const;
    Object read_object(std::uint32_t block);
    std::vector<Object> objects_in(std::uint32_t list);
    Light read_light(std::uint32_t block) const;
    Camera read_camera(std::uint32_t block) const;
    Pigment read_pigment(std::uint32_t block) const;
    Finish read_finish(std::uint32_t block) const;
    TextureLayer read_texture_layer(std::uint32_t block) const;
    void read_declaration(std::uint32_t head, std::uint32_t end, Scene& scene) const;

    const SceneTree& tree_;
};

// The name that a reference block names.
std::string Reader::name_line_of(std::uint32_t block) const {
    // Looks at the block's own children, not deeper. A name line without an identifier is passed
    // over, and a block that names nothing gives an empty string.
    for (const std::uint32_t child : tree_.children(block)) {
        if (!tree_.is_line(child, LineKind::name_line)) continue;
        const LineValues values = values_of(tree_, child);
        if (!values.names.empty()) return values.names.front();
    }
    return {};
}

// The matrices of a block's lines, composed in file order.
Affine Reader::matrices_in(std::uint32_t block) const {
    // The order of the lines matters: scaling by 2 and then moving by 1 takes x = 1 to 3, while
    // the other order takes it to 4.
    Affine affine;
    for (const std::uint32_t line : tree_.children(block))
        if (tree_.is_line(line, LineKind::matrix)) affine = geometry::then(affine, matrix_of(tree_, line));
    return affine;
}

// An image_map block: the file's line (its type's keyword and its name),
// then `once`, `interpolate N` and `map_type N`, each where the file has it.
ImageMap Reader::read_image_map(std::uint32_t block) const {
    ImageMap map;
    bool named = false;
    for (const std::uint32_t line : tree_.children(block)) {
        if (tree_.node(line).kind != NodeKind::line) continue;
        const LineValues values = values_of(tree_, line);
        // Tested before the keywords, so the file's line isn't taken for a setting. `named` marks
        // the line as found whatever its text, and a second quoted text can't replace the first.
        if (!values.texts.empty() && !named) {
            map.file = values.texts.front();
            map.file_type = values.keywords.empty() ? 0 : values.keywords.front();
            named = true;
        } else if (values.keyword == kw_once) {
            map.once = true;
        } else if (values.keyword == kw_interpolate && !values.numbers.empty()) {
            map.interpolate = static_cast<int>(values.numbers.front());
        } else if (values.keyword == kw_map_type && !values.numbers.empty()) {
            map.map_type = static_cast<int>(values.numbers.front());
        }
    }
    return map;
}

std::vector<Object> Reader::objects_in(std::uint32_t list) {
    // Counted first: a mesh's triangles are many, and a vector grown by
    // doubling holds up to three times them while it moves.
    const auto is_object = [&](std::uint32_t child) {
        // Null for children that aren't statements. The counting pass and the reading pass share
        // this test, so the space reserved fits exactly.
        const StatementKind* kind = tree_.statement_of(child);
        return kind != nullptr && kind->role != StatementRole::light;
    };
    std::size_t count = 0;
    for (const std::uint32_t child : tree_.children(list)) count += is_object(child) ? 1 : 0;
    std::vector<Object> objects;
    objects.reserve(count);
    for (const std::uint32_t child : tree_.children(list))
        if (is_object(child)) objects.push_back(read_object(child));
    return objects;
}

Object Reader::read_object(std::uint32_t block) {
    Object object;
    object.kind = tree_.statement_of(block);
    // Held back until every child is seen, since a shape may draw on several lines. Matrices are
    // applied as they are met instead, because textures, clips and bounds need the product up to
    // their own place.
    std::vector<LineValues> lines;
    bool named = false;
    for (const std::uint32_t child : tree_.children(block)) {
        const SceneNode& node = tree_.node(child);
        switch (node.kind) {
        // Recurses through read_object, so nested CSG can go to any depth. A member's transform
        // stays relative to this object and isn't multiplied by it.
        case NodeKind::members: object.members = objects_in(child); break;
        case NodeKind::block:
            // A texture, a clip or a bound moves with the object's matrices
            // that follow it, not with those before it: a texture keeps
            // those before it, a clip or a bound lies in the object's own
            // frame where the inverse of those puts it.
            if (node.keyword == kw_texture) {
                // `before` is a copy of the product so far, so matrices met later in the block
                // don't change it.
                object.textures.push_back({name_line_of(child), matrices_in(child), object.transform});
            } else if (node.keyword == kw_clipped_by || node.keyword == kw_bounded_by) {
                std::vector<Object>& into = node.keyword == kw_clipped_by ? object.clipped_by : object.bounded_by;
                for (Object& shape : objects_in(child)) {
                    // If the object has moved by 5 along x and a clip written after that sits at x
                    // = 7, the clip is stored at 2. Applying the object's full transform later
                    // brings it back to 7, plus whatever moves followed it.
                    shape.transform = geometry::then(shape.transform, geometry::inverse(object.transform));
                    into.push_back(std::move(shape));
                }
            }
            break;
        case NodeKind::line:
            if (node.line == LineKind::comment && !named) {
                SceneRecord record;
                if (tree_.first_piece(child, record)) object.name = std::string(record.text);
                // Set even when the comment has no piece to read, so a later comment isn't taken
                // for the name.
                named = true;
            } else if (node.line == LineKind::matrix) {
                object.transform = geometry::then(object.transform, matrix_of(tree_, child));
            } else if (node.line == LineKind::flag_line) {
                SceneRecord record;
                // Flags may be spread over several lines, so each mask is added to those before: 1
                // and then 4 gives 5.
                if (tree_.first_piece(child, record)) object.flags = static_cast<Word>(object.flags | record.mask);
            } else if (node.line != LineKind::comment) {
                // Names, matrices and flags are already dealt with, and later comments are left
                // out, so the numbers here belong to the shape.
                lines.push_back(values_of(tree_, child));
            }
            break;
        case NodeKind::declaration_end: break;
        }
    }
    // Without a row there is no keyword to choose a layout by; the shape stays a Group, the
    // variant's first alternative, while name, transform and members are kept.
    if (object.kind == nullptr) return object;
    // The role decides before the keyword does, as a sphere inside a blob and one outside it have
    // the same keyword but different layouts.
    object.shape = object.kind->role == StatementRole::blob_component ? component_of(object.kind->keyword, lines)
                                                                      : shape_of(object.kind->keyword, lines);
    return object;
}

Light Reader::read_light(std::uint32_t block) const {
    Light light;
    std::vector<LineValues> lines;
    for (const std::uint32_t child : tree_.children(block)) {
        if (tree_.is_line(child, LineKind::comment) && light.name.empty()) {
            SceneRecord record;
            if (tree_.first_piece(child, record)) light.name = std::string(record.text);
        } else if (tree_.node(child).kind == NodeKind::line) {
            lines.push_back(values_of(tree_, child));
        }
    }
    // The location is the first line of values, the colour the first colour.
    for (const LineValues& line : lines) {
        // Only a line without a keyword counts, so the vector of a point_at line can't be taken
        // for the location.
        if (line.keyword == no_keyword && line.numbers.size() >= 3) {
            light.location = {line.numbers[0], line.numbers[1], line.numbers[2]};
            break;
        }
    }
    for (const LineValues& line : lines) {
        if (!line.colours.empty()) {
            light.colour = line.colours.front();
            break;
        }
    }
    // No break here: the last of these keywords wins, so a spotlight followed by shadowless is
    // stored as shadowless. With none of them the type stays no_keyword_type, a point light.
    for (const LineValues& line : lines)
        if (line.keyword == kw_spotlight || line.keyword == kw_shadowless || line.keyword == kw_cylinder)
            light.type = line.keyword;
    light.point_at = vector_at(lines, kw_point_at, {});
    light.tightness = value_at(lines, kw_tightness, 0);
    light.radius = value_at(lines, kw_radius, 0);
    light.falloff = value_at(lines, kw_falloff, 0);
    // Only the presence of the line is kept, not the numbers on it.
    light.area = line_with(lines, kw_area_light) != nullptr;
    light.fade_distance = value_at(lines, kw_fade_distance, 0);
    light.fade_power = value_at(lines, kw_fade_power, 0);
    return light;
}

Camera Reader::read_camera(std::uint32_t block) const {
    Camera camera;
    std::vector<LineValues> lines;
    for (const std::uint32_t child : tree_.children(block)) {
        if (tree_.is_line(child, LineKind::comment) && camera.name.empty()) {
            SceneRecord record;
            if (tree_.first_piece(child, record)) camera.name = std::string(record.text);
        } else if (tree_.node(child).kind == NodeKind::line) {
            lines.push_back(values_of(tree_, child));
        }
    }
    // The camera's first line is its type.
    if (!lines.empty() && lines.front().keyword != no_keyword) camera.type = lines.front().keyword;
    // Each field is passed as its own fallback, so a missing or short line keeps the default from
    // the Camera type, such as (0, 0, 1) for look_at.
    camera.location = vector_at(lines, kw_location, camera.location);
    camera.look_at = vector_at(lines, kw_look_at, camera.look_at);
    camera.sky = vector_at(lines, kw_sky, camera.sky);
    camera.up = vector_at(lines, kw_up, camera.up);
    camera.direction = vector_at(lines, kw_direction, camera.direction);
    camera.right = vector_at(lines, kw_right, camera.right);
    // Left unset when the file gives no angle, so a user of the camera can tell that from an angle
    // of 0.
    if (const LineValues* angle = line_with(lines, kw_angle); angle != nullptr && !angle->numbers.empty()) {
        camera.angle = angle->numbers.front();
    }
    return camera;
}

// A pigment's colours and names, from its block and the blocks in it.
Pigment Reader::read_pigment(std::uint32_t block) const {
    Pigment pigment;
    for (const std::uint32_t child : tree_.children(block)) {
        const SceneNode& node = tree_.node(child);
        if (node.kind == NodeKind::line) {
            const LineValues values = values_of(tree_, child);
            pigment.colours.insert(pigment.colours.end(), values.colours.begin(), values.colours.end());
            // Identifiers on other lines are not taken here; those of map entries are added by the
            // caller's loop over the inner block.
            if (node.line == LineKind::name_line)
                pigment.names.insert(pigment.names.end(), values.names.begin(), values.names.end());
        } else if (node.kind == NodeKind::block) {
            if (node.keyword == kw_image_map) {
                // The first image map is kept. Its block is skipped either way, so its lines
                // aren't read as those of a nested pigment.
                if (!pigment.image_map) pigment.image_map = read_image_map(child);
                continue;
            }
            // A colour map's colours, a pigment map's names, a referred pigment.
            const Pigment inner = read_pigment(child);
            pigment.colours.insert(pigment.colours.end(), inner.colours.begin(), inner.colours.end());
            pigment.names.insert(pigment.names.end(), inner.names.begin(), inner.names.end());
            // The recursive call leaves out names on map entries, so this second pass adds them
            // without doubling any. They land after the names the call found, not in between.
            for (const std::uint32_t line : tree_.children(child)) {
                if (!tree_.is_line(line, LineKind::map_entry)) continue;
                const LineValues values = values_of(tree_, line);
                pigment.names.insert(pigment.names.end(), values.names.begin(), values.names.end());
            }
        }
    }
    return pigment;
}

Finish Reader::read_finish(std::uint32_t block) const {
    std::vector<LineValues> lines;
    for (const std::uint32_t child : tree_.children(block))
        if (tree_.node(child).kind == NodeKind::line) lines.push_back(values_of(tree_, child));
    Finish finish;
    // Only the first ambient line is looked at; if it holds no colour, the default grey of 0.1
    // stays.
    if (const LineValues* ambient = line_with(lines, kw_ambient); ambient != nullptr && !ambient->colours.empty()) {
        finish.ambient = ambient->colours.front();
    }
    if (const LineValues* reflection = line_with(lines, kw_reflection);
        reflection != nullptr && !reflection->colours.empty()) {
        finish.reflection = reflection->colours.front();
    }
    // As with the camera, the fallback is the field's own default: without a line, brilliance
    // stays 1 and phong_size 40.
    finish.brilliance = value_at(lines, kw_brilliance, finish.brilliance);
    finish.diffuse = value_at(lines, kw_diffuse, finish.diffuse);
    finish.refraction = value_at(lines, kw_refraction, finish.refraction);
    finish.ior = value_at(lines, kw_ior, finish.ior);
    finish.phong = value_at(lines, kw_phong, finish.phong);
    finish.phong_size = value_at(lines, kw_phong_size, finish.phong_size);
    finish.specular = value_at(lines, kw_specular, finish.specular);
    finish.roughness = value_at(lines, kw_roughness, finish.roughness);
    finish.metallic = value_at(lines, kw_metallic, finish.metallic);
    return finish;
}

// A texture block: the pigment and finish it names, or the textures a
// tiling, a map or a material map names.
TextureLayer Reader::read_texture_layer(std::uint32_t block) const {
    TextureLayer layer;
    for (const std::uint32_t child : tree_.children(block)) {
        const SceneNode& node = tree_.node(child);
        if (node.kind == NodeKind::block) {
            // The name and the matrices must come from the same block, so both are set together
            // and for the first pigment only. A block that names nothing still sets the field, to
            // an empty name.
            if (node.keyword == kw_pigment && !layer.pigment) {
                layer.pigment = name_line_of(child);
                layer.pigment_transform = matrices_in(child);
            }
            if (node.keyword == kw_finish && !layer.finish) layer.finish = name_line_of(child);
            if (node.keyword == kw_texture) layer.textures.push_back(name_line_of(child));
            if (node.keyword == kw_texture_map || node.keyword == kw_material_map) {
                // Only the textures of the inner result are used; a pigment or finish found
                // directly in the map's block is dropped.
                const TextureLayer inner = read_texture_layer(child);
                layer.textures.insert(layer.textures.end(), inner.textures.begin(), inner.textures.end());
            }
        } else if (tree_.is_line(child, LineKind::map_entry)) {
            const LineValues values = values_of(tree_, child);
            layer.textures.insert(layer.textures.end(), values.names.begin(), values.names.end());
        }
    }
    return layer;
}

void Reader::read_declaration(std::uint32_t head, std::uint32_t end, Scene& scene) const {
    const DeclarationKind* kind = tree_.declaration_of(head);
    // A head of no known kind, without a name or without a body leaves the scene as it was, so a
    // lookup by name finds no entry instead of a default one.
    if (kind == nullptr) return;
    const LineValues values = values_of(tree_, head);
    if (values.names.empty()) return;
    const std::string& name = values.names.front();
    std::vector<std::uint32_t> body;
    // A node's `end` is the index just past everything inside it, so this goes from sibling to
    // sibling and doesn't enter the blocks.
    for (std::uint32_t at = tree_.node(head).end; at < end; at = tree_.node(at).end)
        if (tree_.node(at).kind == NodeKind::block) body.push_back(at);
    if (body.empty()) return;
    if (kind->material == kw_pigment) {
        // A later declaration of the same name replaces the earlier one. A pigment or finish uses
        // only the first block of the body.
        scene.pigments[name] = read_pigment(body.front());
    } else if (kind->material == kw_finish) {
        scene.finishes[name] = read_finish(body.front());
    } else if (kind->material == kw_texture) {
        Texture texture;
        // Every block of the body is a layer, kept in file order because the last one lies on top.
        for (const std::uint32_t layer : body) texture.layers.push_back(read_texture_layer(layer));
        scene.textures[name] = std::move(texture);
    }
}

Scene Reader::read() {
    Scene scene;
    // The loop has no step of its own: each path must move `at` forward, or the walk would never
    // finish.
    for (std::uint32_t at = 0; at < tree_.size();) {
        const SceneNode& node = tree_.node(at);
        if (tree_.is_line(at, LineKind::declaration_head)) {
            // Where no declaration_end follows, this runs to the end of the tree, and all that is
            // left counts as part of the declaration.
            std::uint32_t end = node.end;
            while (end < tree_.size() && tree_.node(end).kind != NodeKind::declaration_end) end = tree_.node(end).end;
            read_declaration(at, end, scene);
            // Steps over the end marker as well, but not past the size when there was none.
            at = end < tree_.size() ? end + 1 : end;
            continue;
        }
        // Tried again for each such block until one gives a value, so a first block without
        // assumed_gamma doesn't stop a later one from setting it.
        if (node.kind == NodeKind::block && node.keyword == kw_global_settings && !scene.assumed_gamma) {
            for (const std::uint32_t child : tree_.children(at)) {
                const LineValues values = values_of(tree_, child);
                if (values.keyword == kw_assumed_gamma && !values.numbers.empty()) {
                    scene.assumed_gamma = values.numbers.front();
                    break;
                }
            }
        }
        if (const StatementKind* kind = tree_.statement_of(at)) {
            switch (kind->role) {
            case StatementRole::object: scene.objects.push_back(read_object(at)); break;
            case StatementRole::light: scene.lights.push_back(read_light(at)); break;
            case StatementRole::scene_element:
                if (kind->keyword == kw_camera && !scene.camera) scene.camera = read_camera(at);
                // A background without a colour leaves the field unset, and the next one is tried.
                if (kind->keyword == kw_background && !scene.background) {
                    for (const std::uint32_t child : tree_.children(at)) {
                        const LineValues values = values_of(tree_, child);
                        if (!values.colours.empty()) {
                            scene.background = values.colours.front();
                            break;
                        }
                    }
                }
                break;
            default: break;
            }
        }
        // Goes past the whole subtree. Stepping by one node instead would visit an object's
        // members again and add them to the scene as objects of their own.
        at = node.end;
    }
    return scene;
}

}  // namespace

// The reader lasts for this call only. Each Object::kind in the result still points at the row
// that statement_of gave, not at a copy of it.
Scene read_scene(const SceneTree& tree) { return Reader(tree).read(); }

}  // namespace zem::model
