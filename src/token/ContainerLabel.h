#pragma once

// The label of every object the plug-in creates or looks for. A container is the objects with
// this label and one CKA_ID, which is the container's name; the plug-in lists containers by
// their public keys.
inline constexpr char kvwContainerLabel[] = "vorlanek v.10";
