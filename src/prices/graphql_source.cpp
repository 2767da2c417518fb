// The GraphQL request: one POST that answers with every item.
#include <stdexcept>
#include <string>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "base/json_text.h"
#include "prices/item_events.h"
#include "prices/price_sources.h"

namespace {

// The last brace closes the one query() opens before "items", so the two strings balance only
// together.
constexpr const char* kFields =
    "{ id name shortName basePrice avg24hPrice lastLowPrice updated "
    "sellFor { vendor { name } price currency priceRUB } "
    "buyFor { vendor { name } price currency priceRUB } } }";

// Only PvE is named as an argument; PvP gets the plain form, "{ items { id name ...".
std::string query(GameMode mode) {
    return std::string(mode == GameMode::pve ? "{ items(gameMode: pve) " : "{ items ") + kFields;
}

class GraphqlSource : public PriceSource {
public:
    explicit GraphqlSource(std::string url) : url_(std::move(url)) {}
    std::string name() const override { return "GraphQL API"; }
    // It knows no seasonal economy, and would answer with the PvP prices.
    bool serves(GameMode mode) const override { return mode != GameMode::pvp_season; }

    FetchResult fetch(const FetchContext& context) override {
        http::Request request;
        request.url = url_;
        request.method = "POST";
        request.headers = {"Content-Type: application/json"};
        request.timeout_seconds = context.timeout_seconds;
        request.accept_compressed = true;
        request.max_body_bytes = kMaxPriceFileBytes;  // counted after decompression
        rapidjson::StringBuffer body;
        rapidjson::Writer<rapidjson::StringBuffer> writer(body);
        writer.StartObject();
        writer.Key("query");
        writer.String(query(context.mode));
        writer.EndObject();
        // The writer has escaped control characters, so no zero byte can cut this C string short.
        request.body = body.GetString();
        return list_from_api_answer(context.get(request).body);
    }

private:
    std::string url_;
};

}  // namespace

// An answer without "data" or "items" returns the result as constructed, with no list set, while
// one where either has the wrong type throws. An empty list is still a list, with a count of 0.
FetchResult list_from_api_answer(std::string answer) {
    FetchResult result;
    json::Parsed parsed;
    // The text is parsed in place, so the document's strings may point into it; the two are kept
    // together until the items are built.
    parsed.text = json::Text(std::move(answer));
    if (const auto r = json::parse_in_place(parsed.doc, parsed.text); r.IsError())
        throw std::runtime_error("the answer is not JSON (byte " + std::to_string(r.Offset()) +
                                 "): " + json::error_reason(r));
    const auto& doc = parsed.doc;
    if (!doc.IsObject()) throw std::runtime_error("the answer is not a JSON object");
    const auto data = doc.FindMember("data");
    if (data == doc.MemberEnd()) return result;
    if (!data->value.IsObject()) {
        throw std::runtime_error(data->value.IsNull() ? "\"data\" is null" : "\"data\" is not an object");
    }
    const auto items = data->value.FindMember("items");
    if (items == data->value.MemberEnd()) return result;
    if (!items->value.IsArray()) throw std::runtime_error("\"items\" is not a list");
    // Sized in full beforehand: the builder is given a pointer to each element, and a vector that
    // grew could move them.
    std::vector<Item> list(items->value.Size());
    ItemBuilder builder(ItemForm::record);
    for (rapidjson::SizeType i = 0; i < items->value.Size(); ++i) {
        const auto& element = items->value[i];
        if (!element.IsObject()) throw std::runtime_error("an element of \"items\" is not an object");
        builder.begin(&list[i]);
        // Accept replays the parsed element as a stream of events; begin() has just pointed the
        // one builder at the item to fill.
        element.Accept(builder);
    }
    result.kind = FetchResult::Kind::list;
    // Taken before the move, after which the list's size can no longer be relied on.
    result.count = list.size();
    result.snapshot = make_snapshot(std::move(list));
    return result;
}

std::unique_ptr<PriceSource> make_graphql_source(std::string api_url) {
    return std::make_unique<GraphqlSource>(std::move(api_url));
}
