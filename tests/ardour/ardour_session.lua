-- Runs EnvelopeFilter inside an Ardour session, headless, through Ardour's Lua session host:
--
--   ardour7-lua ardour_session.lua show WORKDIR RATE
--   ardour7-lua ardour_session.lua prepare WORKDIR IN.wav RATE FRAMES
--   ardour7-lua ardour_session.lua render WORKDIR OUT.wav FRAMES [NAME=VALUE]...
--   ardour7-lua ardour_session.lua meters WORKDIR [NAME=VALUE]...       (the LV2 plug-in only)
--
-- "show" makes a session in WORKDIR at RATE Hz, inserts the plug-in on a stereo track and prints
-- what Ardour shows of it: its name, maker, parameters and programs. "prepare" makes a session
-- at RATE Hz with IN.wav (stereo, FRAMES frames) on a stereo track at position 0. "render"
-- loads that session, inserts the plug-in on the track, sets each plug-in control whose label
-- is NAME to VALUE, and exports frames 0 to FRAMES through the master bus as 32-bit float WAV
-- into OUT.wav. Ardour 7.3 does not come back from closing a session that it exported after a
-- reload in the same process, hence two runs for a render. The plug-in is found on the Linux
-- VST path and must have been scanned already. "meters" loads the session likewise, inserts the
-- LV2 plug-in with the settings, plays the file in real time and prints the plug-in's meters and
-- enabled control as Ardour reads them, while stopped, playing and bypassed (see meters below).
--
-- With ENVFILTER_ARDOUR_FORMAT=lv2 in the environment the plug-in is the LV2 one, found by its
-- URI on the LV2 path (LV2_PATH), its controls in units; otherwise the VST library.
--
-- The Lua host's exit status does not follow errors: the last line printed is "ardour: done"
-- only when every step succeeded. The export preset (envfilter-float32.preset and .format) must
-- already be in the user's configuration; the test driver copies it there.

local LV2 = os.getenv("ENVFILTER_ARDOUR_FORMAT") == "lv2"
local PLUGIN_ID = LV2 and "urn:envelopefilter:lv2:envelopefilter"  -- the LV2 plug-in's URI
	or "1514294865"  -- 'ZBNQ', the VST plug-in's unique identifier
local PLUGIN_TYPE = LV2 and ARDOUR.PluginType.LV2 or ARDOUR.PluginType.LXVST
local PRESET_ID = "3b8e9f04-7c21-4d6a-a5f2-91c0d4e6b7a8"
local SESSION = "render"
local TRACK = "Input"
local BOUNCE = "envfilter-input"

local function say(fmt, ...)
	print("ardour: " .. string.format(fmt, ...))
	io.stdout:flush()
end

-- A Lua pattern that matches the text itself.
local function literal(text)
	return (string.gsub(text, "[%^%$%(%)%%%.%[%]%*%+%-%?]", "%%%0"))
end

local function read_file(path)
	local f = assert(io.open(path, "rb"))
	local data = f:read("a")
	f:close()
	return data
end

local function write_file(path, data)
	local f = assert(io.open(path, "wb"))
	f:write(data)
	f:close()
end

local function session_dir(workdir)
	return ARDOUR.LuaAPI.build_filename(workdir, SESSION)
end

-- A new instance of the plug-in, not yet inserted on a track, and what Ardour shows of it;
-- gives the insert and the control indices by label. Ardour counts the controls apart from the
-- audio ports (an LV2 plug-in's port index is not its control index): its inputs ("parameter")
-- and, for the LV2 plug-in, its output controls ("output"), which it reads but never sets.
local function new_plugin()
	local plugin = ARDOUR.LuaAPI.new_plugin(Session, PLUGIN_ID, PLUGIN_TYPE, "")
	assert(not plugin:isnil(), "Ardour does not know the plug-in " .. PLUGIN_ID)
	local vst = plugin:to_insert():plugin(0)
	say('plug-in "%s" by "%s", %d parameters', vst:name(), vst:maker(), vst:parameter_count())
	local index_of = {}
	for i = 0, vst:parameter_count() - 1 do
		local port, found = vst:nth_parameter(i, true)
		if not found[2] then
			break
		end
		local _, described = vst:get_parameter_descriptor(port, ARDOUR.ParameterDescriptor())
		local d = described[2]
		index_of[d.label] = i
		say('%s %d "%s" from %g to %g, now %.9g', vst:parameter_is_output(port) and "output" or "parameter",
			i, d.label, d.lower, d.upper, ARDOUR.LuaAPI.get_processor_param(plugin, i))
	end
	for preset in vst:get_info():get_presets(false):iter() do
		say('program "%s" (%s)', preset.label, preset.uri)
	end
	return plugin, index_of
end

local function new_track()
	local tracks = Session:new_audio_track(2, 2, nil, 1, TRACK, ARDOUR.PresentationInfo.max_order,
		ARDOUR.TrackMode.Normal, false)
	assert(tracks:size() == 1, "cannot add the track")
	return tracks:front()
end

local function show(workdir, rate)
	assert(create_session(session_dir(workdir), SESSION, rate), "cannot create the session")
	local track = new_track()
	local plugin = new_plugin()
	assert(track:add_processor_by_index(plugin, 0, nil, true) == 0, "cannot insert the plug-in")
	close_session()
end

-- Lua cannot import audio without the editor. The track is bounced empty over the file's
-- length instead, which leaves two silent sources, a whole-file region and its copy in the
-- playlist, all exactly as long as the file; the session file then points the two sources at
-- the input file, channel 0 and channel 1, copied into the session's audio folder, and Ardour
-- reads it when the session is loaded again.
local function prepare(workdir, input, rate, frames)
	local dir = session_dir(workdir)
	assert(create_session(dir, SESSION, rate), "cannot create the session")
	assert(Session:nominal_sample_rate() == rate, "the session is not at the file's rate")

	local track = new_track()
	local region = track:bounce_range(0, frames, ARDOUR.InterThreadInfo(), track:main_outs(), false, BOUNCE)
	assert(not region:isnil(), "cannot bounce the empty track")
	track:playlist():add_region(region, Temporal.timepos_t(0), 1, false, 0, 0, false)
	Session:save_state("", false, false, false, false, false)
	close_session()

	local audiofiles = ARDOUR.LuaAPI.build_filename(dir, "interchange", SESSION, "audiofiles")
	local filename = ARDOUR.LuaAPI.path_get_basename(input)
	write_file(ARDOUR.LuaAPI.build_filename(audiofiles, filename), read_file(input))

	local statefile = ARDOUR.LuaAPI.build_filename(dir, SESSION .. ".ardour")
	local state = read_file(statefile)
	local whole = string.match(state, '<Region name="' .. literal(BOUNCE) .. '"[^>]*whole%-file="1"[^>]*>')
	assert(whole, "no whole-file region in the session")
	local sources = { string.match(whole, 'source%-0="(%d+)"'), string.match(whole, 'source%-1="(%d+)"') }
	assert(#sources == 2, "the region does not have two sources")
	local replaced = 0
	state = string.gsub(state, "<Source [^>]*/>", function(source)
		local id = string.match(source, ' id="(%d+)"')
		for channel, wanted in ipairs(sources) do
			if id == wanted then
				os.remove(ARDOUR.LuaAPI.build_filename(audiofiles, string.match(source, ' name="([^"]*)"')))
				source = string.gsub(source, ' name="[^"]*"', ' name="' .. filename .. '"', 1)
				source = string.gsub(source, ' channel="%d+"', ' channel="' .. (channel - 1) .. '"', 1)
				replaced = replaced + 1
			end
		end
		return source
	end)
	assert(replaced == 2, "cannot find the region's sources")
	write_file(statefile, state)
	say("session at %d Hz, %d frames of %s", rate, frames, filename)
end

-- Loads the session that "prepare" made; gives its track, the region's fades off (a region fades
-- in and out over its first and last 64 frames unless told otherwise).
local function load_track(workdir)
	assert(load_session(session_dir(workdir), SESSION), "cannot load the session")
	local route = Session:route_by_name(TRACK)
	assert(not route:isnil(), "the session has no track " .. TRACK)
	local track = route:to_track()
	local count = 0
	for region in track:playlist():region_list():iter() do
		local audio = region:to_audioregion()
		audio:set_fade_in_active(false)
		audio:set_fade_out_active(false)
		count = count + 1
	end
	assert(count == 1, "the track does not hold exactly one region")
	return track
end

-- A new instance of the plug-in with each control whose label is a setting's name set to its
-- value; gives it as new_plugin does.
local function set_up_plugin(settings)
	local plugin, index_of = new_plugin()
	for _, s in ipairs(settings) do
		local index = index_of[s.name]
		assert(index, 'the plug-in has no control "' .. s.name .. '"')
		assert(ARDOUR.LuaAPI.set_processor_param(plugin, index, s.value), "cannot set " .. s.name)
		say('set "%s" to %s', s.name, ARDOUR.LuaAPI.get_processor_param(plugin, index))
	end
	return plugin, index_of
end

local function render(workdir, output, frames, settings)
	local track = load_track(workdir)
	local plugin = set_up_plugin(settings)
	-- Inserted only now, the plug-in has processed nothing since Ardour set its sample rate,
	-- which cleared its filter state: it starts from the same state as a fresh render with
	-- these settings.
	assert(track:add_processor_by_index(plugin, 0, nil, true) == 0, "cannot insert the plug-in")

	local folder = ARDOUR.LuaAPI.build_filename(workdir, "export")
	local exporter = Session:simple_export()
	exporter:set_name(SESSION)
	exporter:set_folder(folder)
	exporter:set_range(0, frames)
	assert(exporter:set_preset(PRESET_ID), "no export preset " .. PRESET_ID)
	assert(exporter:check_outputs(), "the master bus has no outputs")
	assert(exporter:run_export(), "the export failed")
	assert(os.rename(ARDOUR.LuaAPI.build_filename(folder, SESSION .. ".wav"), output),
		"the export left no " .. SESSION .. ".wav")
	close_session()
	say("exported frames 0 to %d into %s", frames, output)
end

local TRANSPORT = ARDOUR.TransportRequestSource.TRS_UI

-- The LV2 plug-in's two meters as Ardour reads them, once they have settled: read every 0.1 s,
-- in real time, until three readings in a row agree (the glide has stopped), for at most 5 s.
local function settled_meters(plugin, index_of)
	local level_index, cutoff_index = index_of["Input level"], index_of["Cutoff now"]
	assert(level_index and cutoff_index, "the plug-in has no meters")
	local level, cutoff, same = nil, nil, 0
	for _ = 1, 50 do
		ARDOUR.LuaAPI.usleep(100000)
		local l = ARDOUR.LuaAPI.get_processor_param(plugin, level_index)
		local c = ARDOUR.LuaAPI.get_processor_param(plugin, cutoff_index)
		same = (l == level and c == cutoff) and same + 1 or 0
		level, cutoff = l, c
		if same == 2 then
			break
		end
	end
	return level, cutoff
end

-- Plays the session's file through the LV2 plug-in in real time and prints what Ardour reads of
-- its meters and of its enabled control (the bypass) at each stage: stopped (the plug-in runs on
-- silence), playing, bypassed by Ardour's own switch while playing, bypassed and stopped, enabled
-- again; then whether Ardour counts the plug-in disabled when the control itself is set to 0.
-- Each line also says whether the insert is still active and still the track's first plug-in.
local function meters(workdir, settings)
	local track = load_track(workdir)
	local plugin, index_of = set_up_plugin(settings)
	local insert = plugin:to_insert()
	local enabled_index = assert(index_of["Enabled"], "the plug-in has no Enabled control")
	assert(track:add_processor_by_index(plugin, 0, nil, true) == 0, "cannot insert the plug-in")
	local function report(stage)
		local level, cutoff = settled_meters(plugin, index_of)
		say("meters %s: level %.9g dB, cutoff %.9g Hz, enabled %s, control %g, active %s, inserted %s",
			stage, level, cutoff, insert:enabled(), ARDOUR.LuaAPI.get_processor_param(plugin, enabled_index),
			insert:active(), track:nth_plugin(0):sameinstance(plugin))
	end
	report("stopped")
	Session:request_roll(TRANSPORT)
	report("playing")
	assert(Session:transport_rolling(), "the transport does not roll")
	insert:enable(false)
	report("bypassed")
	Session:request_stop(false, false, TRANSPORT)
	report("bypassed-stopped")
	insert:enable(true)
	report("enabled")
	assert(ARDOUR.LuaAPI.set_processor_param(plugin, enabled_index, 0), "cannot set Enabled")
	say("meters control-0: enabled %s", insert:enabled())
	close_session()
end

assert(AudioEngine:set_backend("None (Dummy)", "", ""), "no dummy backend")
local phase = arg[1]
-- The NAME=VALUE settings from the argument FIRST on.
local function settings_from(first)
	local settings = {}
	for i = first, #arg do
		local name, value = string.match(arg[i], "^(.-)=(.*)$")
		assert(name and tonumber(value), "not NAME=VALUE: " .. arg[i])
		settings[#settings + 1] = { name = name, value = tonumber(value) }
	end
	return settings
end
if phase == "show" and #arg == 3 then
	show(arg[2], tonumber(arg[3]))
elseif phase == "prepare" and #arg == 5 then
	prepare(arg[2], arg[3], tonumber(arg[4]), tonumber(arg[5]))
elseif phase == "render" and #arg >= 4 then
	render(arg[2], arg[3], tonumber(arg[4]), settings_from(5))
elseif phase == "meters" and LV2 and #arg >= 2 then
	meters(arg[2], settings_from(3))
else
	error("usage: show WORKDIR RATE | prepare WORKDIR IN.wav RATE FRAMES"
		.. " | render WORKDIR OUT.wav FRAMES [NAME=VALUE]... | meters WORKDIR [NAME=VALUE]... (LV2)")
end
say("done")
