/*
 * Renders an item's record in memory and returns it as a string of its own.
 */
#include "prices/item_record.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

std::string record_json(const Item& item) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    item_record::write(writer, item);
    return {buffer.GetString(), buffer.GetSize()};
}
