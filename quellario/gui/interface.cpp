// The front end's construction from the interface folder, its screen
// registry and the small resource operations the screens call.

#include "quellario/gui/interface.h"

#include "quellario/base/datafolders.h"
#include "quellario/context/context.h"
#include "quellario/speeder/pilotcatalogue.h"
#include "quellario/speeder/speeder.h"
#include "quellario/speeder/speederresourcedatabase.h"
#include "vexlor/camera.h"
#include "vexlor/controller.h"
#include "vexlor/debugstream.h"
#include "vexlor/light.h"
#include "vexlor/material.h"
#include "vexlor/model.h"
#include "vexlor/pixelformat.h"
#include "vexlor/renderingenvironment.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <iostream>
#include <stdexcept>
#include <string_view>
#include <typeinfo>
#include <vector>

namespace {

// The screens' colours for the normal, focused and selected appearance.
constexpr std::array<GUIColour, 3> screen_colours{{
    {0.0f, 0.702f, 0.612f, 1.0f},
    {0.9f, 0.9f, 0.9f, 1.0f},
    {0.0f, 1.0f, 0.92f, 1.0f},
}};
constexpr GUIColour warning_colour{0.9f, 0.1f, 0.1f, 1.0f};
constexpr GUIColour white{1.0f, 1.0f, 1.0f, 1.0f};

// The pointer's image and the GUI's shared images, in load order.
enum GuiImage : std::size_t { crosshair, up_arrow, left_arrow, right_arrow, inner_box, outer_box, down_arrow };
constexpr std::array<const char*, 7> gui_image_names{
    {"crosshair", "Arrow-Up-Big", "left_arrow", "right_arrow", "inner_box", "outer_box", "Arrow-Down-Big"}};
constexpr float pointer_half_size = 0.1f;

// In track-index order.
constexpr std::array<const char*, Interface::track_picture_count> track_picture_names{{
    "trackpicture_city",
    "trackpicture_arctic",
    "trackpicture_arena",
    "trackpicture_jungle",
    "trackpicture_sewers",
    "trackpicture_canyon",
    "trackpicture_underwater",
}};
constexpr std::array<const char*, Interface::end_picture_count> end_picture_names{{
    "endpic_gold",
    "endpic_silver",
    "endpic_bronze",
    "endpic_loose",
    "endpic_gamecomplete",
    "endpic_daredevil",
    "endpic_shame",
    "endpic_crash",
    "winner",
}};
constexpr std::array<const char*, Interface::sound_count> sound_files{{
    "menu_in.wav",
    "menu_out.wav",
    "selectpilot.wav",
    "singlerace.wav",
    "championship.wav",
    "rookie.wav",
    "pro.wav",
    "quellario.wav",
    "get_ready_to_race.wav",
}};
static_assert(sound_files.size() == Interface::sound_count);

constexpr const char* model_file = "interface.vexlor";
constexpr std::string_view backdrop_name = "Cylinder01";
constexpr std::string_view speeder_mount_name = "DUMMYBOX";
constexpr std::string_view light_set_name = "LightSet:All Lights";
constexpr std::string_view track_picture_material_name = "Material:Material #40";
constexpr std::string_view end_picture_material_name = "Material:STAT_IMG";
constexpr std::string_view credits_prefix = "CREDITS-";
constexpr std::string_view credits_anchor_prefix = "CREDITS-X-";
constexpr const char* credits_name = "CREDITS";
// The screen the front end starts on.
constexpr MenuId main_menu_id = 0x054E071F7ADD7BDFull;

// Whether name holds part at index; a name too short to hold it does not.
bool has_at(const std::string& name, std::size_t index, std::string_view part)
{
    return name.size() >= index + part.size() && std::string_view(name).substr(index, part.size()) == part;
}

// The interface folder with a sub-folder, in the file system's spelling,
// ending in a backslash.
std::string interface_path(const char* sub_folder)
{
    std::string path = Context::instance()._directories[folder_interface] + sub_folder;
    vlx::to_file_name(path);
    if (path.empty() || path.back() != '\\')
        path += '\\';
    return path;
}

// The interface folder as the model's locator takes it: without its last
// character, a backslash appended when that leaves none.
std::string interface_folder()
{
    std::string folder = Context::instance()._directories[folder_interface];
    if (!folder.empty())
        folder.pop_back();
    if (folder.empty() || folder.back() != '\\')
        folder += '\\';
    return folder;
}

}  // namespace

Interface::Interface(GameWindow& window, const ScreenBuilder& screen_builder)
    : _loading(Context::instance()._render_device, this),
      _credits(credits_name),
      _texture_locator(interface_path("Textures")),
      _sound_locator(interface_path("Sound")),
      _colours(screen_colours),
      _font_image("font-a", &_texture_locator),
      _font(_font_image),
      _second_font_image("font-b", &_texture_locator),
      _second_font(_second_font_image)
{
    try {
        for (std::size_t i = 0; i < gui_image_count; ++i) {
            _gui_image_parsers[i].set_image_name(gui_image_names[i]);
            _gui_image_parsers[i].set_locator(&_texture_locator);
            _gui_images[i].producer = &_gui_image_parsers[i];
        }
        _preview_speeder = std::make_unique<Speeder>(*Context::instance()._resource_database, 0);

        _pointer.texture = &_gui_images[crosshair];
        _pointer.half_width = pointer_half_size;
        _pointer.half_height = pointer_half_size;
        // The engine's sprites start black; the pointer shows its image as drawn.
        _pointer.set_colour(1.0f, 1.0f, 1.0f, 1.0f);
        set_up_gui(window);

        for (std::size_t i = 0; i < _track_pictures.size(); ++i) {
            _track_picture_parsers[i].set_image_name(track_picture_names[i]);
            _track_picture_parsers[i].set_locator(&_texture_locator);
            _track_pictures[i].producer = &_track_picture_parsers[i];
        }
        for (std::size_t i = 0; i < _end_pictures.size(); ++i) {
            _end_picture_parsers[i].set_image_name(end_picture_names[i]);
            _end_picture_parsers[i].set_locator(&_texture_locator);
            _end_pictures[i].producer = &_end_picture_parsers[i];
        }

        dress_preview_speeder();
        load_sounds();
        load_model();
        _preview_speeder->_invisible = true;
        _preview_speeder->set_lighting(_light_set);

        if (screen_builder)
            screen_builder(*this, _gui, _font);
        show_main_menu();
    } catch (...) {
        // Members clean up after themselves; the registry and the window's
        // link to a GUI about to go do not.
        release_registry();
        forget_camera();
        window.set_gui(nullptr);
        throw;
    }
}

Interface::~Interface()
{
    release_registry();
    forget_camera();
}

// The camera is the model's and goes with it.
void Interface::forget_camera()
{
    if (_camera && vlx::RenderingEnvironment::exists() && vlx::RenderingEnvironment::instance().camera == _camera)
        vlx::RenderingEnvironment::instance().camera = nullptr;
}

void Interface::release_registry()
{
    _playing.clear();
    _running_animation = nullptr;
    _pending_animation = nullptr;
    for (auto& entry : _animations)
        delete entry.second;
    _animations.clear();
    _overlays.clear();
    _current_menu = nullptr;
    for (auto& entry : _menus)
        delete entry.second;
    _menus.clear();
}

void Interface::set_up_gui(GameWindow& window)
{
    for (int i = 0; i < 3; ++i)
        _gui.colours[std::size_t(i)] = _colours[std::size_t(i)];
    _gui.colours[3] = warning_colour;
    _gui.colours[4] = white;
    _pointer.visible = false;
    _gui.set_pointer(&_pointer);

    _gui.images[GUI::kDownArrow] = &_gui_images[down_arrow];
    _gui.images[GUI::kUpArrow] = &_gui_images[up_arrow];
    _gui.images[GUI::kOuterBox] = &_gui_images[outer_box];
    _gui.images[GUI::kInnerBox] = &_gui_images[inner_box];
    _gui.images[GUI::kLeftArrow] = &_gui_images[left_arrow];
    _gui.images[GUI::kRightArrow] = &_gui_images[right_arrow];
    window.set_gui(&_gui);
    // First renderable: the screens are drawn before the model.
    _work_list.renderables.push_back(&_gui);
}

// The catalogue's first skin of each list and first component of each kind.
void Interface::dress_preview_speeder()
{
    const SpeederResourceDatabase& catalogue = *Context::instance()._resource_database;
    Speeder& speeder = *_preview_speeder;
    for (int category : {speeder_skins, pilot_skins}) {
        const std::vector<Skin*>& skins = catalogue.skins(category);
        if (!skins.empty())
            speeder.set_skin(*skins.front());
    }
    for (ComponentKind kind : {component_body, component_engine, component_cooler, component_seat}) {
        const std::vector<SpeederComponent*>& parts = catalogue.components(kind);
        if (!parts.empty())
            speeder.install_component(*parts.front(), false);
    }
    speeder.parameters();
    speeder.select_variant(0);
}

void Interface::load_sounds()
{
    for (std::size_t i = 0; i < _sounds.size(); ++i)
        _sounds[i].load(&_sound_locator, sound_files[i], false);
}

void Interface::load_model()
{
    std::unique_ptr<vlx::Archive> archive = vlx::FileArchiveLocator(interface_folder()).find(model_file);
    if (!archive)
        throw std::runtime_error(std::string("Interface::Interface - Could not find ") + model_file);
    _model.load_content(*archive, nullptr);
    archive.reset();
    _track_picture_material = nullptr;
    _end_picture_material = nullptr;

    for (vlx::PersistentObject* object : _model.objects())
        route_object(object);
    check_model();

    // Nodes that no animation moves (the backdrop, the picture plates) are
    // placed once, or they would be drawn through their zero world matrices.
    for (vlx::PersistentObject* object : _model.objects()) {
        auto* node = dynamic_cast<vlx::Object3D*>(object);
        if (node && !node->parent)
            node->update_transforms();
    }
}

// Where one object of the model goes: the work list, an animation, or one
// of the front end's own pointers.
void Interface::route_object(vlx::PersistentObject* object)
{
    if (!object)
        return;
    const std::string& name = object->name();
    if (auto* model = dynamic_cast<vlx::Model*>(object)) {
        if (name == backdrop_name) {
            _backdrop = model;
        } else {
            _work_list.renderables.push_back(model);
            if (WidgetPlates::is_plate_name(name))
                _plates.add(model);
        }
    } else if (auto* image = dynamic_cast<vlx::GeneralImageParser*>(object)) {
        image->set_locator(&_texture_locator);
    } else if (auto* controller = dynamic_cast<vlx::TMController*>(object)) {
        const std::string target = controller->object() ? controller->object()->name() : std::string();
        if (has_at(target, 2, "-"))
            find_animation(target.substr(0, 2)).add_controller(controller);
        else if (has_at(target, 0, credits_prefix))
            _credits.add_controller(controller);
        else
            _work_list.controllers.push_back(controller);
    } else if (auto* camera = dynamic_cast<vlx::Camera*>(object)) {
        _camera = camera;
        vlx::RenderingEnvironment::instance().camera = camera;
    } else if (auto* lights = dynamic_cast<vlx::LightSet*>(object)) {
        if (name == light_set_name)
            _light_set = lights;
    } else if (auto* material = dynamic_cast<vlx::Material*>(object)) {
        if (name == track_picture_material_name)
            _track_picture_material = material;
        else if (name == end_picture_material_name)
            _end_picture_material = material;
    } else if (auto* light = dynamic_cast<vlx::Light*>(object)) {
        _light = light;
        light->update_transforms();
    } else if (typeid(*object) == typeid(vlx::Object3D)) {
        auto* node = static_cast<vlx::Object3D*>(object);
        if (has_at(name, 2, "-X-")) {
            find_animation(name.substr(0, 2)).add_anchor(node);
        } else if (has_at(name, 0, credits_anchor_prefix)) {
            _credits.add_anchor(node);
        } else if (name == speeder_mount_name && !_speeder_mount) {
            // A second mount would draw the speeder twice.
            _speeder_mount = node;
            vlx::Object3D::set_parent(_preview_speeder.get(), node);
            _work_list.renderables.push_back(_preview_speeder.get());
        }
    }
}

// The loop draws through the camera, the update moves the speeder's mount
// and the picture operations write the materials: a model without one of
// them is refused here rather than failing later.
void Interface::check_model() const
{
    const auto require = [](bool present, std::string_view what) {
        if (!present)
            throw std::runtime_error(std::string("Interface::Interface - ") + model_file + " has no " +
                                     std::string(what));
    };
    require(_camera != nullptr, "camera");
    require(_speeder_mount != nullptr, speeder_mount_name);
    require(_light_set != nullptr, light_set_name);
    require(_track_picture_material != nullptr, track_picture_material_name);
    require(_end_picture_material != nullptr, end_picture_material_name);
}

void Interface::show_main_menu()
{
    _current_id = main_menu_id;
    Menu* main_menu = find_menu(main_menu_id);
    if (!main_menu)
        throw std::runtime_error("OMG! YOU KILLED QUELLARIOS!");
    _running_animation = nullptr;
    _current_menu = main_menu;
    // The transition machine swaps the screen in and fades it in.
    _transition_state = state_swapping;
    _camera_ready = true;
    main_menu->show();
    main_menu->enter();
    _race_setup = RaceSetup{};
}

void Interface::add_menu(Menu* menu)
{
    if (!menu)
        return;
    if (!_menus.emplace(menu->class_id(), menu).second)
        delete menu;   // the first screen under an id stays
}

Menu* Interface::find_menu(MenuId id) const
{
    const auto found = _menus.find(id);
    return found == _menus.end() ? nullptr : found->second;
}

InterfaceAnimation& Interface::find_animation(const std::string& name)
{
    InterfaceAnimation*& animation = _animations[name];
    if (!animation)
        animation = new InterfaceAnimation(name);
    return *animation;
}

void Interface::play_sound(int index)
{
    if (index >= 0 && index < sound_count)
        _sounds[std::size_t(index)].play_once();
}

void Interface::show_preview_speeder(bool shown)
{
    _preview_speeder->_invisible = !shown;
}

bool Interface::set_track_picture(int index)
{
    if (index < 0 || index >= track_picture_count)
        return true;
    // Read whole here, where a missing or broken file can still be said and
    // the screen left; once the device draws it, its error ends the game.
    vlx::GeneralImageParser& parser = _track_picture_parsers[std::size_t(index)];
    try {
        parser.open();
        vlx::ImageInfo info;
        parser.get_info(info);
        std::vector<unsigned char> pixels(vlx::image_bytes(info.format, info.width, info.height));
        parser.read_level(pixels.data(), info);
        parser.close();
    } catch (const std::exception& error) {
        // As the data folder spells it: the locator matches names in any case.
        std::string folder = interface_path("Textures");
        std::replace(folder.begin(), folder.end(), '\\', '/');
        std::transform(folder.begin(), folder.end(), folder.begin(),
                       [](unsigned char c) { return char(std::tolower(c)); });
        const std::string message = "The track picture " + folder + track_picture_names[std::size_t(index)] +
                                    " could not be read: " + error.what();
        {
            vlx::ScopedLogChannel channel("Quellarios", vlx::LOG_LEVEL_ERROR);
            vlx::log_stream << message << std::endl;
        }
        std::cerr << "ERROR: " << message << std::endl;
        return false;
    }
    vlx::SimpleTexture& picture = _track_pictures[std::size_t(index)];
    _track_picture_material->diffuse_texture = &picture;
    _track_picture_material->self_illumination_texture = &picture;
    _track_picture_material->clear_cached_method();
    LoadingIndicatorManager::instance().indicator().set_background_texture(&picture);
    return true;
}

void Interface::set_end_picture(int index)
{
    if (index < 0 || index >= end_picture_count)
        return;
    vlx::SimpleTexture& picture = _end_pictures[std::size_t(index)];
    _end_picture_material->diffuse_texture = &picture;
    _end_picture_material->self_illumination_texture = &picture;
    _end_picture_material->clear_cached_method();
}

void Interface::start_credits()
{
    _credits.play();
}

void Interface::finish_credits()
{
    const double length = _credits.end_time() - _credits.start_time();
    _credits.play_range(length, length - 1.0, length);
}

vlx::ProgressManager& Interface::loading_manager()
{
    return _loading;
}
