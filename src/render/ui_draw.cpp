#include "render/ui_draw.hpp"

#include <imgui.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "content/texture_gen.hpp"
#include "engine/log.hpp"
#include "engine/scene.hpp"
#include "engine/scene_object.hpp"
#include "engine/ui_input.hpp"
#include "render/renderer.hpp"

namespace hr {

namespace {

// Captions are rasterised once at this size and scaled down; most text on a 1280x720 to 1920x1080
// window is drawn at 20-60 px.
constexpr float kFontAtlasPx = 64.0f;

ImU32 rgba(glm::vec4 c, float alpha_scale = 1.0f) {
    return ImGui::ColorConvertFloat4ToU32(
        ImVec4(c.r, c.g, c.b, std::clamp(c.a * alpha_scale, 0.0f, 1.0f)));
}

glm::vec4 shade(glm::vec4 c, float k) {
    return {std::clamp(c.r * k, 0.0f, 1.0f), std::clamp(c.g * k, 0.0f, 1.0f),
            std::clamp(c.b * k, 0.0f, 1.0f), c.a};
}

glm::vec4 lighten(glm::vec4 c, float t) {
    return {c.r + (1.0f - c.r) * t, c.g + (1.0f - c.g) * t, c.b + (1.0f - c.b) * t, c.a};
}

// A button left white (the widget's default colour) takes the colour of its style.
glm::vec4 button_color(const Widget& w) {
    if (w.color != glm::vec4(1.0f)) return w.color;
    if (w.style == "primary") return {0.98f, 0.62f, 0.10f, 1.0f};
    if (w.style == "back" || w.style == "danger") return {0.91f, 0.30f, 0.24f, 1.0f};
    if (w.style == "secondary") return {0.35f, 0.42f, 0.52f, 1.0f};
    return {0.16f, 0.56f, 0.87f, 1.0f};
}

ImVec2 iv(glm::vec2 v) {
    return ImVec2(v.x, v.y);
}

struct Face {
    glm::vec2 a, b;  // the face's corners in window pixels
    float radius;
};

// A raised tile as mobile games draw their buttons: a darker edge below, the face (sunk onto its
// edge while held), a gloss over its upper half. `s` is window pixels per layout pixel.
// A shape's shadow: the same rounded rectangle lower down, drawn only below `hidden_above`, where
// the shape on top no longer covers it (under a button or a panel, a software rasterizer would
// blend it for nothing).
void drop_shadow(ImDrawList& list, glm::vec2 lo, glm::vec2 hi, float hidden_above, ImU32 color,
                 float radius) {
    list.PushClipRect(iv(glm::vec2(lo.x, std::max(lo.y, hidden_above))), iv(hi), true);
    list.AddRectFilled(iv(lo), iv(hi), color, radius);
    list.PopClipRect();
}

Face draw_raised(ImDrawList& list, glm::vec2 lo, glm::vec2 hi, glm::vec4 base, bool held, float s) {
    const float depth = 10.0f * s;
    const float radius = std::min(hi.y - lo.y, hi.x - lo.x) * 0.3f;
    const glm::vec2 sink = held ? glm::vec2(0, depth * 0.7f) : glm::vec2(0.0f);
    const glm::vec2 a = lo + sink;
    const glm::vec2 b = hi + sink;
    drop_shadow(list, lo + glm::vec2(0, depth), hi + glm::vec2(0, depth), b.y - radius,
                rgba(shade(base, 0.62f)), radius);
    list.AddRectFilled(iv(a), iv(b), rgba(held ? shade(base, 0.9f) : base), radius);
    list.AddRectFilled(iv(a + glm::vec2(radius * 0.35f, 3 * s)),
                       iv(glm::vec2(b.x - radius * 0.35f, (a.y + b.y) * 0.5f)),
                       rgba({1, 1, 1, 0.16f * base.a}), radius * 0.8f);
    return Face{a, b, radius};
}

// A hash of the draw lists' bytes, eight at a time (FNV-1a's step on whole words, with a rotation
// so that every bit reaches every other): an idle menu works it out on every wake-up, ten a
// second, and a byte at a time it was an eighth of that menu's CPU.
std::uint64_t fingerprint(const ImDrawData& data) {
    std::uint64_t h = 1469598103934665603ULL;
    auto step = [&h](std::uint64_t word) { h = std::rotl(h ^ word, 29) * 1099511628211ULL; };
    auto mix = [&step](const void* p, std::size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        std::size_t i = 0;
        for (; i + 8 <= n; i += 8) {
            std::uint64_t word = 0;
            std::memcpy(&word, b + i, 8);
            step(word);
        }
        for (; i < n; ++i)
            step(b[i]);
    };
    for (int n = 0; n < data.CmdListsCount; ++n) {
        const ImDrawList* l = data.CmdLists[n];
        mix(l->VtxBuffer.Data, static_cast<std::size_t>(l->VtxBuffer.Size) * sizeof(ImDrawVert));
        mix(l->IdxBuffer.Data, static_cast<std::size_t>(l->IdxBuffer.Size) * sizeof(ImDrawIdx));
        for (const ImDrawCmd& c : l->CmdBuffer) {
            const ImTextureID id = c.GetTexID();
            mix(&id, sizeof(id));
        }
    }
    return h;
}

}  // namespace

UiDrawer::UiDrawer(Renderer& renderer, Log& log) : renderer_(&renderer), log_(&log) {}

UiDrawer::~UiDrawer() {
    gl_.reset();
    if (context_) ImGui::DestroyContext(context_);
}

bool UiDrawer::init() {
    IMGUI_CHECKVERSION();
    context_ = ImGui::CreateContext();
    ImGui::SetCurrentContext(context_);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    // Latin-1 covers the game's texts, with the two arrowheads of the garage; a smaller atlas
    // builds faster at start-up.
    static const ImWchar ranges[] = {0x0020, 0x00FF, 0x2013, 0x2026, 0x25B6, 0x25C0, 0};
    // The glyphs fill 544 rows of a 1024-wide atlas; rounded up to a power of two it would be
    // 1024 rows, half a megabyte of nothing in the driver (GL ES 3.0 takes any height).
    io.Fonts->Flags |= ImFontAtlasFlags_NoPowerOfTwoHeight;
    ImFontConfig config;
    config.OversampleH = 1;
    config.OversampleV = 1;
    const std::filesystem::path bold = find_default_font(FontWeight::Bold);
    const std::filesystem::path regular = find_default_font(FontWeight::Regular);
    if (!bold.empty())
        bold_ = io.Fonts->AddFontFromFileTTF(bold.c_str(), kFontAtlasPx, &config, ranges);
    if (!regular.empty())
        regular_ = io.Fonts->AddFontFromFileTTF(regular.c_str(), kFontAtlasPx, &config, ranges);
    if (!bold_ || !regular_) {
        log_->error("ui: DejaVu Sans not found (install fonts-dejavu-core); using ImGui's font");
        ImFont* fallback = io.Fonts->AddFontDefault();
        if (!bold_) bold_ = fallback;
        if (!regular_) regular_ = fallback;
    }
    gl_ = std::make_unique<ImGuiGl>();
    std::string error;
    if (!gl_->init(error)) {
        log_->error("ui: " + error);
        return false;
    }
    return true;
}

std::uint64_t UiDrawer::build(const Scene* active, const Scene& overlay, glm::ivec2 drawable,
                              const UiInteraction& interaction) {
    ImGui::SetCurrentContext(context_);
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(static_cast<float>(std::max(drawable.x, 1)),
                            static_cast<float>(std::max(drawable.y, 1)));
    io.DeltaTime = 1.0f / 60.0f;
    ImGui::NewFrame();
    ImDrawList& list = *ImGui::GetBackgroundDrawList();
    const UiView view = letterbox(glm::vec2(drawable));
    if (active) draw_scene(*active, list, view, interaction);
    draw_scene(overlay, list, view, interaction);
    ImGui::Render();
    return fingerprint(*ImGui::GetDrawData());
}

void UiDrawer::render(glm::ivec2 drawable) {
    ImGui::SetCurrentContext(context_);
    gl_->draw(*ImGui::GetDrawData(), drawable.x, drawable.y);
}

std::vector<glm::vec2> UiDrawer::opaque_area(glm::ivec2 drawable) const {
    ImGui::SetCurrentContext(context_);
    const ImDrawData* data = ImGui::GetDrawData();
    if (!data) return {};
    return gl_->opaque_triangles(*data, drawable.x, drawable.y);
}

void UiDrawer::draw_scene(const Scene& scene, ImDrawList& list, const UiView& view,
                          const UiInteraction& interaction) {
    // The engine's draw order, which its hit test follows, so what is seen on top takes the
    // touch.
    for (const SceneObject* obj : shown_widgets(scene))
        draw_widget(*obj, list, view, interaction);
}

void UiDrawer::draw_widget(const SceneObject& obj, ImDrawList& list, const UiView& view,
                           const UiInteraction& interaction) {
    const Widget& w = *obj.widget();
    // The engine's rectangle, which its hit test uses too (a panel that fills the screen also
    // covers the bars beside the layout).
    const UiRect r = drawn_rect(obj);
    const glm::vec2 lo = view.to_window(r.min);
    const glm::vec2 hi = view.to_window(r.min + r.size);
    const float s = view.scale;
    const bool full_screen = fills_screen(obj);

    auto draw_text = [&](ImFont* font, float size_ref, glm::vec2 a, glm::vec2 b, glm::vec4 color,
                         bool shadow) {
        if (w.text.empty()) return;
        float px = std::max(size_ref * s, 4.0f);
        ImVec2 extent = font->CalcTextSizeA(px, FLT_MAX, 0.0f, w.text.c_str());
        // Captions shrink to fit their button rather than spill over its edges.
        const float room = (b.x - a.x) * 0.92f;
        if (w.kind == WidgetKind::Button && extent.x > room && extent.x > 0.0f) {
            px *= room / extent.x;
            extent = font->CalcTextSizeA(px, FLT_MAX, 0.0f, w.text.c_str());
        }
        const glm::vec2 at = (a + b) * 0.5f - glm::vec2(extent.x, extent.y) * 0.5f;
        if (shadow) {
            const float d = std::max(2.0f * s, 1.0f);
            list.AddText(font, px, iv(at + glm::vec2(d, d)), rgba({0, 0, 0, 0.45f * color.a}),
                         w.text.c_str());
        }
        list.AddText(font, px, iv(at), rgba(color), w.text.c_str());
    };

    auto draw_image = [&](glm::vec2 a, glm::vec2 b, glm::vec4 tint) {
        const Texture* tex = obj.scene().find_texture(w.image);
        if (!tex) return false;
        // "cover": the picture keeps its shape and fills the rectangle, its middle shown and
        // what overhangs cut off (a wide picture behind a screen of any aspect).
        glm::vec2 uv0{0.0f};
        glm::vec2 uv1{1.0f};
        const float tex_w = tex->recipe.value("width", 0.0f);
        const float tex_h = tex->recipe.value("height", 0.0f);
        if (w.style == "cover" && tex_w > 0.0f && tex_h > 0.0f && b.x > a.x && b.y > a.y) {
            const float shown = ((b.x - a.x) / (b.y - a.y)) / (tex_w / tex_h);
            const glm::vec2 part =
                shown < 1.0f ? glm::vec2(shown, 1.0f) : glm::vec2(1.0f, 1.0f / shown);
            uv0 = (glm::vec2(1.0f) - part) * 0.5f;
            uv1 = uv0 + part;
        }
        const auto id =
            reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(renderer_->texture(tex)));
        const glm::vec2 c = (a + b) * 0.5f;
        const glm::vec2 h = (b - a) * 0.5f;
        const float rad = glm::radians(w.rotation_deg);
        // Clockwise on screen, where y grows downwards.
        const float cs = std::cos(rad);
        const float sn = std::sin(rad);
        auto turn = [&](glm::vec2 p) {
            return iv(c + glm::vec2(p.x * cs - p.y * sn, p.x * sn + p.y * cs));
        };
        list.AddImageQuad(id, turn({-h.x, -h.y}), turn({h.x, -h.y}), turn({h.x, h.y}),
                          turn({-h.x, h.y}), iv(uv0), ImVec2(uv1.x, uv0.y), iv(uv1),
                          ImVec2(uv0.x, uv1.y), rgba(tint));
        return true;
    };

    switch (w.kind) {
        case WidgetKind::Panel: {
            if (w.style == "tile") {
                // A tile like a button's that takes no press (a locked level).
                draw_raised(list, lo, hi, w.color, false, s);
                break;
            }
            if (!w.image.empty() && draw_image(lo, hi, w.color)) break;
            if (w.color.a <= 0.0f) break;
            const float radius = full_screen ? 0.0f : 28.0f * s;
            if (!full_screen) {
                drop_shadow(list, lo + glm::vec2(0, 8 * s), hi + glm::vec2(0, 8 * s), hi.y - radius,
                            rgba({0, 0, 0, 0.25f * w.color.a}), radius);
            }
            list.AddRectFilled(iv(lo), iv(hi), rgba(w.color), radius);
            if (!full_screen) {
                list.AddRect(iv(lo), iv(hi), rgba(lighten(w.color, 0.25f)), radius, 0,
                             std::max(3.0f * s, 1.0f));
            }
            break;
        }
        case WidgetKind::Button: {
            const glm::vec4 base = button_color(w);
            const auto [a, b, radius] =
                draw_raised(list, lo, hi, base, w.held || w.looks_pressed, s);
            if (interaction.focused == &obj) {
                // White on a dark edge, so the ring shows on light cards (the consent form) as
                // well as on dark screens.
                const float t = std::max(5.0f * s, 2.0f);
                list.AddRect(iv(a - glm::vec2(2 * t)), iv(b + glm::vec2(2 * t)),
                             rgba({0.05f, 0.07f, 0.1f, 0.85f}), radius + 2 * t, 0, 3 * t);
                list.AddRect(iv(a - glm::vec2(2 * t)), iv(b + glm::vec2(2 * t)),
                             rgba({1, 1, 1, 0.95f}), radius + 2 * t, 0, t);
            }
            if (!w.image.empty()) {
                const float side = (b.y - a.y) * 0.7f;
                glm::vec2 c = (a + b) * 0.5f;
                if (w.text.empty()) {
                    draw_image(c - glm::vec2(side * 0.5f), c + glm::vec2(side * 0.5f),
                               {1, 1, 1, 1});
                    break;
                }
                // Icon and caption centred together, the caption shrunk to the room left.
                const float gap = 12.0f * s;
                const float pad = radius * 0.4f + 8.0f * s;
                const float px = std::max(w.font_size * s, 4.0f);
                const float text_w =
                    bold_->CalcTextSizeA(px, FLT_MAX, 0.0f, w.text.c_str()).x / 0.92f;
                const float room = std::max(b.x - a.x - 2.0f * pad - side - gap, 1.0f);
                const float group = side + gap + std::min(text_w, room);
                const float left = c.x - group * 0.5f;
                c.x = left + side * 0.5f;
                draw_image(c - glm::vec2(side * 0.5f), c + glm::vec2(side * 0.5f), {1, 1, 1, 1});
                draw_text(bold_, w.font_size, glm::vec2(left + side + gap, a.y),
                          glm::vec2(left + group, b.y), {1, 1, 1, base.a}, true);
                break;
            }
            draw_text(bold_, w.font_size, a, b, {1, 1, 1, base.a}, true);
            break;
        }
        case WidgetKind::Label:
            draw_text(w.style == "regular" ? regular_ : bold_, w.font_size, lo, hi, w.color, true);
            break;
        case WidgetKind::Image:
            draw_image(lo, hi, w.color);
            break;
    }
}

}  // namespace hr
