'use strict';
// Loads the native add-on: the prebuilt binary shipped for this platform,
// architecture and C library when it loads here, else the one built from
// source by `npm install` (see native.js).
module.exports = require('./native.js').load();
