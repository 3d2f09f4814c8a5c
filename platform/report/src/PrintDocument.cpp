/*
 * Prints a report table to a PDF with cairo and pango, and reads PDFs back with poppler to count
 * pages or turn one into a PNG. A plan is made first from the column widths and the announced row
 * count: orientation, scale, column bands and rows per page. Writing then follows that plan,
 * buffering one page of rows at a time and drawing it once per band. Because the page total is
 * printed in each footer, it is fixed before the first row is read, and the writer produces
 * exactly that many pages.
 */
#include "report/PrintDocument.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <pango/pangocairo.h>
#include <poppler.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// A4 in points, and the page's furniture.
constexpr double kA4Short = 595.28, kA4Long = 841.89;
// Lengths are in points. The margin is applied on the unscaled page, while the heights and padding
// below shrink with the layout's scale.
constexpr double kMargin = 28;
constexpr double kTitleHeight = 26;
constexpr double kRowHeight = 15;
constexpr double kFooterHeight = 18;
constexpr double kPointsPerPixel = 0.75;
constexpr double kPadding = 2.5;
constexpr const char* kFont = "WenQuanYi Micro Hei";

// Widths under 8 pixels count as 8, so a column takes at least 6 points. A column of 60 pixels
// takes 45.
double NaturalWidth(const TReportColumn& c) {
    return std::max(c.Width, 8) * kPointsPerPixel;
}

// Columns per band: as many as fit the printable width, at least one.
std::vector<std::pair<std::size_t, std::size_t>> Bands(const TReportTable& table, double width) {
    // Bands are half-open ranges of column indexes. Six columns of 150 points on a width of 785.89
    // give {0,5} and {5,6}, as the sixth would bring the sum to 900.
    std::vector<std::pair<std::size_t, std::size_t>> bands;
    std::size_t first = 0;
    double used = 0;
    for (std::size_t i = 0; i < table.Columns.size(); ++i) {
        double w = NaturalWidth(table.Columns[i]);
        // The first column of a band is accepted whatever its width, so one wider than the page
        // cannot produce an empty band. The 0.01 absorbs rounding in the sum.
        if (i > first && used + w > width + 0.01) {
            bands.emplace_back(first, i);
            first = i;
            used = 0;
        }
        used += w;
    }
    bands.emplace_back(first, table.Columns.size());
    return bands;
}

struct Geometry {
    TPrintLayout layout;
    double pageWidth = 0, pageHeight = 0;
    std::vector<std::pair<std::size_t, std::size_t>> bands;
};

// PlanPrint and WritePrintPdf both go through this function, so a preview of the layout matches
// the file for the same table, row count and options.
Geometry Plan(const TReportTable& table, int rowCount, const TPrintOptions& options) {
    Geometry g;
    double total = 0;
    for (const TReportColumn& c : table.Columns) total += NaturalWidth(c);
    // Portrait offers 595.28 - 56 = 539.28 points between the margins; a wider table turns the
    // page.
    g.layout.Landscape = total > kA4Short - 2 * kMargin;
    g.pageWidth = g.layout.Landscape ? kA4Long : kA4Short;
    g.pageHeight = g.layout.Landscape ? kA4Short : kA4Long;
    const double printable = g.pageWidth - 2 * kMargin;
    // This can apply only in landscape, because a portrait table already fits. For 900 points the
    // scale is 785.89 / 900, about 0.873.
    if (options.FitToPage && total > printable) g.layout.Scale = printable / total;
    // A shrunk table fits across by construction, so it gets one band without measuring the
    // columns again.
    g.bands = g.layout.Scale < 1 ? decltype(g.bands){{0, table.Columns.size()}}
                                 : Bands(table, printable / g.layout.Scale);
    g.layout.Bands = static_cast<int>(g.bands.size());
    // Dividing by the scale turns the page height into table units, so a shrunk page holds more
    // rows. An unscaled portrait page leaves 726.89 points, which is 48 rows; landscape leaves
    // 480.28, which is 32.
    const double rowsHeight =
        (g.pageHeight - 2 * kMargin) / g.layout.Scale - kTitleHeight - kRowHeight - kFooterHeight;
    g.layout.RowsPerPage = std::max(1, static_cast<int>(std::floor(rowsHeight / kRowHeight)));
    // Rounds up, and gives one page for no rows: 120 rows at 48 per page need (120 + 47) / 48 = 3.
    const int rowPages =
        std::max(1, (std::max(rowCount, 0) + g.layout.RowsPerPage - 1) / g.layout.RowsPerPage);
    g.layout.Pages = rowPages * g.layout.Bands;
    return g;
}

// One deleter with an overload per library type, so that Owned releases each handle with the
// matching call.
struct CairoDeleter {
    void operator()(cairo_t* c) const { cairo_destroy(c); }
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
    void operator()(PangoLayout* l) const { g_object_unref(l); }
    void operator()(PangoFontDescription* f) const { pango_font_description_free(f); }
    void operator()(GObject* o) const { g_object_unref(o); }
};
template <class T>
using Owned = std::unique_ptr<T, CairoDeleter>;

// Draws finished pages on a cairo context it does not own. The context, the table and the geometry
// are held by pointer or reference and must outlive the drawing. A single pango layout is reused
// for all texts, with font, width and alignment set again for each.
class PageWriter {
  public:
    PageWriter(cairo_t* cr, const TReportTable& table, const Geometry& g)
        : cr_(cr), table_(table), g_(g), layout_(pango_cairo_create_layout(cr)) {
        body_.reset(pango_font_description_from_string(kFont));
        pango_font_description_set_absolute_size(body_.get(), 9 * PANGO_SCALE);
        bold_.reset(pango_font_description_copy(body_.get()));
        pango_font_description_set_weight(bold_.get(), PANGO_WEIGHT_BOLD);
        big_.reset(pango_font_description_copy(bold_.get()));
        pango_font_description_set_absolute_size(big_.get(), 14 * PANGO_SCALE);
        // Together these two settings keep a cell on one line: text too long for its column ends
        // in an ellipsis, and line breaks inside it do not start new lines.
        pango_layout_set_ellipsize(layout_.get(), PANGO_ELLIPSIZE_END);
        pango_layout_set_single_paragraph_mode(layout_.get(), TRUE);
    }

    // Expects at most RowsPerPage rows, since nothing here stops the table from running into the
    // footer. With no rows it still draws title, headings and footer.
    void Page(const std::vector<std::vector<TReportCell>>& rows, std::size_t band, int pageNo) {
        const double scale = g_.layout.Scale;
        // The drawable area in table units, so that after scaling it fills the space between the
        // margins.
        const double width = (g_.pageWidth - 2 * kMargin) / scale;
        const double height = (g_.pageHeight - 2 * kMargin) / scale;
        // Saved and restored around the page, otherwise the shift and scale would add up from page
        // to page.
        cairo_save(cr_);
        cairo_translate(cr_, kMargin, kMargin);
        cairo_scale(cr_, scale, scale);
        cairo_set_source_rgb(cr_, 0, 0, 0);
        Text(table_.Title, 0, 0, width, kTitleHeight - 6, big_.get(), TReportAlign::Center);

        const auto [first, last] = g_.bands[band];
        std::vector<double> lefts;
        double x = 0;
        for (std::size_t c = first; c < last; ++c) {
            lefts.push_back(x);
            x += NaturalWidth(table_.Columns[c]);
        }
        // A lone column wider than the page has its shading and grid cut at the right margin.
        const double tableWidth = std::min(x, width);
        double y = kTitleHeight;
        cairo_set_source_rgb(cr_, 0.91, 0.91, 0.91);
        cairo_rectangle(cr_, 0, y, tableWidth, kRowHeight);
        cairo_fill(cr_);
        cairo_set_source_rgb(cr_, 0, 0, 0);
        for (std::size_t c = first; c < last; ++c)
            Text(table_.Columns[c].Title, lefts[c - first], y, NaturalWidth(table_.Columns[c]), kRowHeight,
                 bold_.get(), TReportAlign::Center);
        y += kRowHeight;
        for (const auto& row : rows) {
            // A row with fewer cells than the table has columns leaves the rest blank.
            for (std::size_t c = first; c < last && c < row.size(); ++c)
                Text(row[c].Text, lefts[c - first], y, NaturalWidth(table_.Columns[c]), kRowHeight,
                     body_.get(), table_.Columns[c].Align);
            y += kRowHeight;
        }
        // Grid lines: the title row's frame, the column edges and each row's foot.
        cairo_set_line_width(cr_, 0.5);
        cairo_set_source_rgb(cr_, 0.55, 0.55, 0.55);
        const double top = kTitleHeight;
        for (double edge : lefts) {
            cairo_move_to(cr_, std::min(edge, tableWidth), top);
            cairo_line_to(cr_, std::min(edge, tableWidth), y);
        }
        cairo_move_to(cr_, tableWidth, top);
        cairo_line_to(cr_, tableWidth, y);
        // The small tolerance keeps rounding in the repeated additions from losing the last line.
        for (double ry = top; ry <= y + 0.01; ry += kRowHeight) {
            cairo_move_to(cr_, 0, ry);
            cairo_line_to(cr_, tableWidth, ry);
        }
        cairo_stroke(cr_);
        cairo_set_source_rgb(cr_, 0, 0, 0);
        Text("第 " + std::to_string(pageNo) + " 页 共 " + std::to_string(g_.layout.Pages) + " 页", 0,
             height - kFooterHeight + 4, width, kFooterHeight - 4, body_.get(), TReportAlign::Center);
        cairo_restore(cr_);
        cairo_show_page(cr_);
    }

  private:
    void Text(const String& text, double x, double y, double w, double h, PangoFontDescription* font,
              TReportAlign align) {
        // Negative widths mean "no limit" to pango, so a cell without room inside its padding is
        // skipped before the width is set.
        if (text.empty() || w <= 2 * kPadding) return;
        PangoLayout* l = layout_.get();
        pango_layout_set_font_description(l, font);
        pango_layout_set_width(l, static_cast<int>((w - 2 * kPadding) * PANGO_SCALE));
        pango_layout_set_alignment(l, align == TReportAlign::Right    ? PANGO_ALIGN_RIGHT
                                      : align == TReportAlign::Center ? PANGO_ALIGN_CENTER
                                                                      : PANGO_ALIGN_LEFT);
        pango_layout_set_text(l, text.data(), static_cast<int>(text.size()));
        int tw = 0, th = 0;
        pango_layout_get_size(l, &tw, &th);
        // Centres the text vertically in its box, using the measured height converted from pango
        // units to points.
        cairo_move_to(cr_, x + kPadding, y + (h - th / static_cast<double>(PANGO_SCALE)) / 2);
        pango_cairo_show_layout(cr_, l);
    }

    cairo_t* cr_;
    const TReportTable& table_;
    const Geometry& g_;
    Owned<PangoLayout> layout_;
    Owned<PangoFontDescription> body_, bold_, big_;
};

}  // namespace

TPrintLayout PlanPrint(const TReportTable& table, int rowCount, const TPrintOptions& options) {
    return Plan(table, rowCount, options).layout;
}

TPrintLayout WritePrintPdf(const String& path, const TReportTable& table, IReportRows& rows,
                           const TPrintOptions& options, const TReportProgress& progress) {
    const int total = rows.Count();
    const Geometry g = Plan(table, total, options);
    Owned<cairo_surface_t> surface(cairo_pdf_surface_create(path.c_str(), g.pageWidth, g.pageHeight));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        throw EReportError("无法写入文件 " + path + "：" +
                           cairo_status_to_string(cairo_surface_status(surface.get())));
    cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_TITLE, table.Title.c_str());
    Owned<cairo_t> cr(cairo_create(surface.get()));
    PageWriter writer(cr.get(), table, g);
    std::vector<std::vector<TReportCell>> page;
    std::vector<TReportCell> row(table.Columns.size());
    int pageNo = 0, done = 0;
    auto emit = [&] {
        // All bands of the same rows come out before the next rows, so pages run across first and
        // then down.
        for (std::size_t band = 0; band < g.bands.size(); ++band) writer.Page(page, band, ++pageNo);
        page.clear();
        if (progress) progress(done, total);
    };
    // Rows beyond the count given at the start would break "共 m 页": the layout holds to it.
    while (done < total && rows.Next(row)) {
        // The row is copied because the same buffer is passed to Next again.
        page.push_back(row);
        ++done;
        if (static_cast<int>(page.size()) == g.layout.RowsPerPage) emit();
    }
    // A table without rows has filled no page, yet one page must come out for the headings.
    if (!page.empty() || pageNo == 0) emit();
    // Fewer rows than announced: the remaining pages still come, empty, so the numbering holds.
    while (pageNo < g.layout.Pages) emit();
    // The context is released before the surface is finished. Finishing writes the rest of the
    // file, so a failure such as a full disk may show up only in the status read afterwards.
    cr.reset();
    cairo_surface_finish(surface.get());
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        throw EReportError("无法写入文件 " + path + "：" +
                           cairo_status_to_string(cairo_surface_status(surface.get())));
    return g.layout;
}

namespace {

// GLib builds a URI from absolute paths only; a relative one ends in the same exception as an
// unreadable file, with GLib's message attached.
Owned<GObject> OpenPdf(const String& path) {
    GError* error = nullptr;
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, &error);
    PopplerDocument* doc = uri ? poppler_document_new_from_file(uri, nullptr, &error) : nullptr;
    g_free(uri);
    if (!doc) {
        String message = error ? error->message : "";
        if (error) g_error_free(error);
        throw EReportError("无法读取打印文件 " + path + (message.empty() ? "" : "：" + message));
    }
    return Owned<GObject>(G_OBJECT(doc));
}

}  // namespace

int PdfPageCount(const String& path) {
    Owned<GObject> doc = OpenPdf(path);
    return poppler_document_get_n_pages(POPPLER_DOCUMENT(doc.get()));
}

// Pages are numbered from 1 here and from 0 in poppler. PDF sizes are in points, 72 to the inch,
// so at 30 dpi an A4 sheet 841.89 points wide becomes 351 pixels after rounding up.
std::string RenderPdfPagePng(const String& path, int page, double dpi) {
    Owned<GObject> doc = OpenPdf(path);
    PopplerDocument* d = POPPLER_DOCUMENT(doc.get());
    if (page < 1 || page > poppler_document_get_n_pages(d))
        throw EReportError("没有第 " + std::to_string(page) + " 页");
    Owned<GObject> p(G_OBJECT(poppler_document_get_page(d, page - 1)));
    double w = 0, h = 0;
    poppler_page_get_size(POPPLER_PAGE(p.get()), &w, &h);
    const double scale = dpi / 72.0;
    Owned<cairo_surface_t> image(cairo_image_surface_create(
        CAIRO_FORMAT_RGB24, static_cast<int>(std::ceil(w * scale)), static_cast<int>(std::ceil(h * scale))));
    Owned<cairo_t> cr(cairo_create(image.get()));
    // A PDF page brings no background of its own, so the image is painted white first.
    cairo_set_source_rgb(cr.get(), 1, 1, 1);
    cairo_paint(cr.get());
    cairo_scale(cr.get(), scale, scale);
    poppler_page_render(POPPLER_PAGE(p.get()), cr.get());
    cr.reset();
    std::string png;
    cairo_surface_write_to_png_stream(
        image.get(),
        [](void* closure, const unsigned char* data, unsigned int length) {
            static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
            return CAIRO_STATUS_SUCCESS;
        },
        &png);
    return png;
}

#if defined(__SANITIZE_ADDRESS__)
// Fontconfig keeps its font cache for the life of the process; the leak checker would report it at
// every exit of a program that printed.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
#endif
